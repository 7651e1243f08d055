#include "qor-host/clipboard_com/descritor_de_grupo.hpp"

#include <algorithm>
#include <string_view>

#include "qor-base/unicode.hpp"

namespace qor::host {
namespace {

void escrever_u32(std::byte* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::byte>(v >> (8 * i));
}

std::vector<char16_t> utf16(std::string_view texto) {
  std::vector<char16_t> unidades;
  std::size_t i = 0;
  while (i < texto.size()) {
    char32_t c = unicode::proximo_caractere(texto, i).value_or(U'\uFFFD');
    if (c >= 0x10000) {
      c -= 0x10000;
      unidades.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      unidades.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      unidades.push_back(static_cast<char16_t>(c));
    }
  }
  return unidades;
}

}  // namespace

std::vector<std::byte> descritor_de_grupo(const std::vector<control::ArquivoOfertado>& arquivos) {
  // With no file the block still has room for one descriptor, all zero.
  std::vector<std::byte> bloco(4 + kTamanhoDoDescritor * std::max<std::size_t>(arquivos.size(), 1));
  escrever_u32(bloco.data(), static_cast<std::uint32_t>(arquivos.size()));
  for (std::size_t k = 0; k < arquivos.size(); ++k) {
    std::byte* d = bloco.data() + 4 + kTamanhoDoDescritor * k;
    escrever_u32(d, kFlagsDoDescritor);
    escrever_u32(d + 64, static_cast<std::uint32_t>(arquivos[k].tamanho >> 32));
    escrever_u32(d + 68, static_cast<std::uint32_t>(arquivos[k].tamanho));
    auto nome = utf16(arquivos[k].nome);
    if (nome.size() > kUnidadesDoNome) nome.resize(kUnidadesDoNome);
    for (std::size_t u = 0; u < nome.size(); ++u) {
      d[72 + 2 * u] = static_cast<std::byte>(nome[u] & 0xFF);
      d[72 + 2 * u + 1] = static_cast<std::byte>(nome[u] >> 8);
    }
  }
  return bloco;
}

}  // namespace qor::host

#include "qor-host/clipboard_ole/colagem.hpp"

#include <cstring>

#include "qor-host/clipboard_com/descritor_de_grupo.hpp"

namespace qor::host {

namespace {
constexpr std::uint32_t kPedacoDaLeitura = 64 * 1024;
}

std::expected<std::vector<std::filesystem::path>, std::string> colar_arquivos(ObjetoDeDados& objeto) {
  const FormatoEtc descritor{registrar_formato(kDescritorDeGrupo), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  MeioDeArmazenamento meio;
  if (objeto.GetData(&descritor, &meio) != S_OK || meio.hglobal.size() < 4)
    return std::unexpected(std::string("o objeto não deu a lista de arquivos"));
  std::uint32_t n = 0;
  std::memcpy(&n, meio.hglobal.data(), 4);  // little-endian, as this machine

  std::vector<std::byte> buffer(kPedacoDaLeitura);
  std::vector<std::filesystem::path> caminhos;
  for (std::uint32_t i = 0; i < n; ++i) {
    const FormatoEtc conteudo{registrar_formato(kConteudoDoArquivo), nullptr, DVASPECT_CONTENT,
                              static_cast<std::int32_t>(i), TYMED_ISTREAM};
    MeioDeArmazenamento fluxo;
    if (objeto.GetData(&conteudo, &fluxo) != S_OK || !fluxo.fluxo)
      return std::unexpected("o objeto não deu o conteúdo do arquivo " + std::to_string(i));
    for (;;) {
      std::uint32_t lidos = 0;
      if (fluxo.fluxo->Read(buffer.data(), kPedacoDaLeitura, &lidos) == E_FAIL)
        return std::unexpected("o arquivo " + std::to_string(i) + " não chegou");
      if (lidos == 0) break;
    }
    auto caminho = objeto.caminho_recebido(i);
    if (!caminho) return std::unexpected("o arquivo " + std::to_string(i) + " não chegou inteiro");
    caminhos.push_back(std::move(*caminho));
  }
  return caminhos;
}

}  // namespace qor::host

#include "qor-host/sessao/listagem_de_pasta.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "qor-base/unicode.hpp"
#include "qor-host/texto_do_sistema.hpp"

namespace qor::host {
namespace {

using control::Controle;
using control::EntradaFs;

constexpr const char* kEntradasDemais = "a pasta tem entradas demais para listar (a resposta passaria de 8 MiB)";

std::string pasta_pessoal() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long tamanho = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> area(tamanho > 0 ? static_cast<std::size_t>(tamanho) : 16384);
  passwd registro{};
  passwd* achado = nullptr;
  while (::getpwuid_r(::getuid(), &registro, area.data(), area.size(), &achado) == ERANGE && area.size() < (1u << 20))
    area.resize(area.size() * 2);
  if (achado && achado->pw_dir && *achado->pw_dir) return achado->pw_dir;
  return "/";
}

// The path less its last component; a trailing "/" is not a component.
// Absent at the root (and for a path with no component at all).
std::optional<std::string> pai_de(std::string_view caminho) {
  auto fim = caminho.find_last_not_of('/');
  if (fim == std::string_view::npos) return std::nullopt;
  auto barra = caminho.find_last_of('/', fim);
  if (barra == std::string_view::npos) return std::string();
  auto resto = caminho.substr(0, barra);
  auto ultimo = resto.find_last_not_of('/');
  if (ultimo == std::string_view::npos) return std::string("/");
  return std::string(resto.substr(0, ultimo + 1));
}

Controle erro_fs(const std::string& caminho, std::string motivo) {
  return Controle{Controle::ErroFs{texto_do_sistema(caminho), std::move(motivo)}};
}

struct Ordenavel {
  EntradaFs entrada;
  std::string chave;  // the full lower-case mapping of the name
};

}  // namespace

Controle listar_pasta_para_o_viewer(const std::string& pedido) {
  const std::string caminho = pedido.empty() ? pasta_pessoal() : pedido;
  DIR* pasta = ::opendir(caminho.c_str());
  if (!pasta) return erro_fs(caminho, std::strerror(errno));
  std::vector<Ordenavel> lidas;
  const int dfd = ::dirfd(pasta);
  while (dirent* d = ::readdir(pasta)) {
    std::string_view nome = d->d_name;
    if (nome == "." || nome == "..") continue;
    struct stat st {};
    if (::fstatat(dfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // unreadable: left out
    const bool eh_diretorio = S_ISDIR(st.st_mode);
    std::string texto = texto_do_sistema(nome);
    std::string chave = unicode::minusculas(texto);
    lidas.push_back({EntradaFs{std::move(texto), eh_diretorio,
                               eh_diretorio ? 0 : static_cast<std::uint64_t>(st.st_size)},
                     std::move(chave)});
  }
  ::closedir(pasta);
  std::stable_sort(lidas.begin(), lidas.end(), [](const Ordenavel& a, const Ordenavel& b) {
    if (a.entrada.eh_diretorio != b.entrada.eh_diretorio) return a.entrada.eh_diretorio;
    return a.chave < b.chave;
  });
  Controle::ConteudoDiretorio conteudo{texto_do_sistema(caminho), pai_de(caminho), {}};
  conteudo.entradas.reserve(lidas.size());
  for (auto& o : lidas) conteudo.entradas.push_back(std::move(o.entrada));
  if (conteudo.pai) conteudo.pai = texto_do_sistema(*conteudo.pai);
  Controle resposta{std::move(conteudo)};
  auto codificado = resposta.codificar();
  if (!codificado) return erro_fs(caminho, codificado.error().texto());
  if (codificado->size() > control::kTetoDaMensagem) return erro_fs(caminho, kEntradasDemais);
  return resposta;
}

}  // namespace qor::host

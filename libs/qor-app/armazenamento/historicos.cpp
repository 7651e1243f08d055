#include "qor-app/armazenamento/historicos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace qor::app {
namespace {

namespace fs = std::filesystem;

ErroDeArquivo erro(std::string_view acao, const fs::path& caminho, int codigo) {
  return ErroDeArquivo{fmt::format("{} {}: {}", acao, caminho.string(), std::strerror(codigo)), codigo};
}

std::expected<void, ErroDeArquivo> anotar_linha(const fs::path& caminho, std::string linha) {
  if (caminho.has_parent_path()) QOR_TRY(criar_pastas(caminho.parent_path(), kPastaDoDono));
  linha += '\n';
  int fd = ::open(caminho.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kSomenteDono);
  if (fd < 0) return std::unexpected(erro("não consegui abrir", caminho, errno));
  // A line an earlier append left unfinished is closed first, so that only
  // it is lost, not the line written now.
  struct stat st{};
  char ultimo = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &ultimo, 1, st.st_size - 1) == 1 && ultimo != '\n')
    linha.insert(linha.begin(), '\n');
  std::string_view resto = linha;
  while (!resto.empty()) {
    ssize_t n = ::write(fd, resto.data(), resto.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int codigo = n < 0 ? errno : EIO;
      ::close(fd);
      return std::unexpected(erro("não consegui gravar", caminho, codigo));
    }
    resto.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return std::unexpected(erro("não consegui gravar", caminho, errno));
  return {};
}

template <class T>
std::vector<T> ler_linhas(const fs::path& caminho) {
  std::vector<T> registros;
  auto lido = ler_arquivo(caminho);
  if (!lido) return registros;
  std::string_view texto = *lido;
  while (!texto.empty()) {
    auto fim = texto.find('\n');
    std::string_view linha = texto.substr(0, fim);
    texto = fim == std::string_view::npos ? std::string_view{} : texto.substr(fim + 1);
    if (linha.ends_with('\r')) linha.remove_suffix(1);
    if (linha.find_first_not_of(" \t\r\f\v") == std::string_view::npos) continue;
    if (auto r = json::ler_texto<T>(linha)) registros.push_back(std::move(*r));
  }
  return registros;
}

}  // namespace

std::expected<void, ErroDeArquivo> anotar_mensagem(const fs::path& caminho, const MensagemDeChat& m) {
  return anotar_linha(caminho, json::escrever_texto(m));
}

std::vector<MensagemDeChat> ler_chat(const fs::path& caminho) { return ler_linhas<MensagemDeChat>(caminho); }

std::expected<void, ErroDeArquivo> anotar_acesso(const fs::path& caminho, const Acesso& a) {
  return anotar_linha(caminho, json::escrever_texto(a));
}

std::vector<Acesso> ler_acessos(const fs::path& caminho, std::size_t n) {
  auto acessos = ler_linhas<Acesso>(caminho);
  std::stable_sort(acessos.begin(), acessos.end(),
                   [](const Acesso& a, const Acesso& b) { return a.inicio < b.inicio; });
  std::reverse(acessos.begin(), acessos.end());
  if (acessos.size() > n) acessos.resize(n);
  return acessos;
}

std::string texto_de_duracao(std::optional<std::uint64_t> segundos) {
  if (!segundos) return "\u2014";
  auto s = *segundos;
  if (s < 60) return fmt::format("{} s", s);
  if (s < 3600) return fmt::format("{} min", s / 60);
  if (s % 3600 < 60) return fmt::format("{} h", s / 3600);
  return fmt::format("{} h {} min", s / 3600, (s % 3600) / 60);
}

}  // namespace qor::app

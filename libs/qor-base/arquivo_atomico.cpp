/*
 * Writes files by way of a temporary and a rename, and also creates private folders and reads
 * whole files. In a write the order matters: restrict the temporary, write, flush, close, rename,
 * then flush the folder. Failures travel back as an ErroDeArquivo built from the errno of the step
 * that failed.
 */
#include "qor-base/arquivo_atomico.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace qor {
namespace {

// Takes the errno as an argument because later calls, such as close or unlink, may overwrite it.
ErroDeArquivo erro(std::string_view acao, const std::filesystem::path& caminho, int codigo) {
  return ErroDeArquivo{fmt::format("{} {}: {}", acao, caminho.string(), std::strerror(codigo)), codigo};
}

// A write may accept only part of the data, so the view shrinks by what was taken until it is
// empty; a call interrupted by a signal is repeated. On false, errno holds the cause.
bool escrever_tudo(int fd, std::string_view dados) {
  while (!dados.empty()) {
    ssize_t n = ::write(fd, dados.data(), dados.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    dados.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<void, int> restringir_descritor(int fd, mode_t modo) {
  // The mode given to open() is reduced by the umask, and a default access
  // list of the folder adds named entries the mode does not show.
  if (::fchmod(fd, modo) != 0) return std::unexpected(errno);
  // ENODATA means the file has no such list and ENOTSUP that the file system keeps none; in both
  // cases there is nothing to remove.
  if (::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP)
    return std::unexpected(errno);
  return {};
}

std::expected<void, ErroDeArquivo> escrever_atomico(const std::filesystem::path& caminho,
                                                    std::string_view conteudo, mode_t modo) {
  std::filesystem::path temporario = caminho;
  temporario += ".tmp";
  return escrever_atomico_via(caminho, temporario, conteudo, modo);
}

std::expected<void, ErroDeArquivo> escrever_atomico_via(const std::filesystem::path& caminho,
                                                        const std::filesystem::path& temporario,
                                                        std::string_view conteudo, mode_t modo) {
  // O_TRUNC lets a temporary left over from an interrupted run be reused.
  int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modo);
  if (fd < 0) return std::unexpected(erro("não consegui criar", temporario, errno));
  auto restrito = restringir_descritor(fd, modo);
  // Short-circuiting stops at the first failed step, so nothing is written to a file that could
  // not be restricted.
  bool ok = restrito && escrever_tudo(fd, conteudo) && ::fsync(fd) == 0;
  // Saved before close can change errno; restringir_descritor carries its own code.
  int codigo = restrito ? errno : restrito.error();
  // Some file systems report a write error only at close; an earlier failure keeps its own code.
  if (::close(fd) != 0 && ok) {
    ok = false;
    codigo = errno;
  }
  if (!ok) {
    ::unlink(temporario.c_str());
    return std::unexpected(erro("não consegui gravar", temporario, codigo));
  }
  if (::rename(temporario.c_str(), caminho.c_str()) != 0) {
    codigo = errno;
    ::unlink(temporario.c_str());
    return std::unexpected(erro("não consegui substituir", caminho, codigo));
  }
  // Make the rename itself durable.
  auto pasta = caminho.has_parent_path() ? caminho.parent_path() : std::filesystem::path(".");
  // Failing to open the folder is not reported, since the new content is already in place by then.
  int fd_pasta = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_pasta >= 0) {
    ::fsync(fd_pasta);
    ::close(fd_pasta);
  }
  return {};
}

// Works from the top down by recursion: for a/b/c with only a present, it creates a/b and then
// a/b/c. An existing folder returns early and keeps its mode.
std::expected<void, ErroDeArquivo> criar_pastas(const std::filesystem::path& pasta, mode_t modo) {
  if (pasta.empty()) return {};
  struct stat st{};
  if (::stat(pasta.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(erro("não consegui criar a pasta", pasta, ENOTDIR));
  }
  // The root is its own parent, so this comparison ends the recursion there.
  if (pasta.has_parent_path() && pasta.parent_path() != pasta) {
    auto pai = criar_pastas(pasta.parent_path(), modo);
    if (!pai) return pai;
  }
  // EEXIST is accepted because another process may create the folder after the stat above.
  if (::mkdir(pasta.c_str(), modo) != 0 && errno != EEXIST)
    return std::unexpected(erro("não consegui criar a pasta", pasta, errno));
  ::chmod(pasta.c_str(), modo);
  return {};
}

std::expected<std::string, ErroDeArquivo> ler_arquivo(const std::filesystem::path& caminho) {
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(erro("não consegui abrir", caminho, errno));
  std::string conteudo;
  char bloco[65536];
  for (;;) {
    ssize_t n = ::read(fd, bloco, sizeof bloco);
    if (n < 0) {
      if (errno == EINTR) continue;
      int codigo = errno;
      ::close(fd);
      return std::unexpected(erro("não consegui ler", caminho, codigo));
    }
    // Zero bytes mean end of file; an empty file gives an empty string, not an error.
    if (n == 0) break;
    conteudo.append(bloco, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return conteudo;
}

}  // namespace qor

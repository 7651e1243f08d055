#include "qor-app/armazenamento/acesso_restrito.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace qor::app {

std::expected<void, ErroDeArquivo> restringir_acesso(const std::filesystem::path& caminho) {
  auto falha = [&](int codigo) {
    return std::unexpected(ErroDeArquivo{
        fmt::format("não consegui aplicar as permissões em {}: {}", caminho.string(), std::strerror(codigo)),
        codigo});
  };
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return falha(errno);
  auto restrito = restringir_descritor(fd, kSomenteDono);
  ::close(fd);
  if (!restrito) return falha(restrito.error());
  return {};
}

std::expected<void, ErroDeArquivo> gravar_restrito(const std::filesystem::path& caminho, std::string_view bytes) {
  return escrever_atomico(caminho, bytes, kSomenteDono);
}

}  // namespace qor::app

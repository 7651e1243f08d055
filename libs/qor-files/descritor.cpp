#include "qor-files/descritor.hpp"

#include <unistd.h>

#include <cerrno>

namespace qor::files {

void Descritor::fechar() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::expected<void, ErroDeES> escrever_tudo(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ErroDeES::do_sistema(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, ErroDeES> ler_exato(int fd, std::uint64_t posicao, std::span<std::uint8_t> destino) {
  while (!destino.empty()) {
    ssize_t n = ::pread(fd, destino.data(), destino.size(), static_cast<off_t>(posicao));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ErroDeES::do_sistema(errno));
    }
    if (n == 0) return std::unexpected(ErroDeES::proprio(kLeituraCurta));
    destino = destino.subspan(static_cast<std::size_t>(n));
    posicao += static_cast<std::uint64_t>(n);
  }
  return {};
}

}  // namespace qor::files

#include "qor-input/captura/caixa_de_pedidos.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qor::input {

std::expected<std::shared_ptr<CaixaDePedidos>, std::string> CaixaDePedidos::criar() {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  return std::shared_ptr<CaixaDePedidos>(new CaixaDePedidos(fd));
}

CaixaDePedidos::~CaixaDePedidos() { close(fd_); }

void CaixaDePedidos::postar(Pedido p) {
  pedidos_.fetch_or(p);
  std::uint64_t um = 1;
  // A full counter still wakes the reader; nothing else can fail here.
  [[maybe_unused]] auto n = write(fd_, &um, sizeof um);
}

std::uint32_t CaixaDePedidos::tomar() {
  std::uint64_t lido;
  [[maybe_unused]] auto n = read(fd_, &lido, sizeof lido);
  return pedidos_.exchange(0);
}

}  // namespace qor::input

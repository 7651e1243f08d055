#include "qor-transport/socket_do_furo.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace qor::transport {

std::expected<void, std::string> enviar_no_descritor(int fd, std::span<const std::uint8_t> datagrama,
                                                     const EnderecoSocket& destino) {
  if (fd < 0) return std::unexpected(std::string("socket fechado"));
  if (::sendto(fd, datagrama.data(), datagrama.size(), MSG_DONTWAIT, destino.sa(), destino.tamanho()) < 0)
    return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

std::expected<void, std::string> SocketDoFuroUdp::enviar_para(std::span<const std::uint8_t> datagrama,
                                                              const EnderecoSocket& destino) {
  return enviar_no_descritor(udp_->descritor(), datagrama, destino);
}

}  // namespace qor::transport

#include "qor-transport/socket_do_furo.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include <boost/asio/this_coro.hpp>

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

boost::asio::awaitable<void> ler_datagramas(std::shared_ptr<SocketDoFuro> socket, std::size_t tamanho,
                                            std::function<bool(Recepcao)> entregar) {
  for (;;) {
    DatagramaRecebido d{std::vector<std::uint8_t>(tamanho), {}};
    auto n = co_await socket->receber(d.bytes, d.origem);
    auto estado = co_await boost::asio::this_coro::cancellation_state;
    if (estado.cancelled() != boost::asio::cancellation_type::none) co_return;
    if (!n) {
      entregar(std::unexpected(FalhaDeRecepcao{n.error()}));
      co_return;
    }
    d.bytes.resize(*n);
    if (!entregar(std::move(d))) co_return;
  }
}

}  // namespace qor::transport

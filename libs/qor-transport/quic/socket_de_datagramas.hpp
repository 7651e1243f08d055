#pragma once
// The socket side of a QUIC endpoint: what the endpoint needs of the thing it
// sends its packets through. A plain UDP socket is one; the relay path
// supplies another that wraps each packet for the relay.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-transport/quic/endereco_socket.hpp"

namespace qor::transport {

class SocketDeDatagramas {
 public:
  virtual ~SocketDeDatagramas() = default;
  virtual boost::asio::any_io_executor executor() const = 0;
  virtual std::optional<EnderecoSocket> endereco_local() const = 0;
  // Never waits: a datagram the system cannot take at once is dropped, and
  // QUIC's loss recovery sends its contents again.
  virtual void enviar(std::span<const std::uint8_t> datagrama, const EnderecoSocket& destino) = 0;
  // Several datagrams to one destination, all `segmento` bytes long but the
  // last, laid end to end. A socket that can hand them to the system in one
  // call (segmentation offload) does; the rest send them one by one.
  virtual void enviar_lote(std::span<const std::uint8_t> datagramas, std::size_t segmento,
                           const EnderecoSocket& destino) {
    for (std::size_t i = 0; i < datagramas.size(); i += segmento)
      enviar(datagramas.subspan(i, std::min(segmento, datagramas.size() - i)), destino);
  }
  // The next datagram, its source in `origem`; an error text when the socket
  // failed or was closed.
  virtual boost::asio::awaitable<std::expected<std::size_t, std::string>> receber(std::span<std::uint8_t> buffer,
                                                                                EnderecoSocket& origem) = 0;
  // A datagram already waiting, without waiting for one.
  virtual std::optional<std::size_t> tentar_receber(std::span<std::uint8_t> buffer, EnderecoSocket& origem) = 0;
  virtual void fechar() = 0;
};

}  // namespace qor::transport

#pragma once
// The QUIC relay path: both peers register with the UDP relay under the
// session's relay token, then run an ordinary QUIC connection whose every
// datagram goes to the relay with the token in front; what comes back are
// the other peer's bare QUIC datagrams.
//
// `RelayedSocket` is the socket the endpoint drives on this path. The token
// and the relay address never change after creation, so sends and receives
// need no lock; the relay socket is shared with the set-up.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qor-proto/token_de_relay.hpp"
#include "qor-transport/quic/config_quic.hpp"
#include "qor-transport/quic/corrida_quic.hpp"
#include "qor-transport/quic/endpoint_quic.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"
#include "qor-transport/quic/socket_de_datagramas.hpp"
#include "qor-transport/quic/socket_udp.hpp"
#include "qor-transport/quic/tempos_da_conexao_quic.hpp"

namespace qor::transport {

class RelayedSocket final : public SocketDeDatagramas {
 public:
  // `relay_addr` already in the socket's family.
  RelayedSocket(std::shared_ptr<SocketDeDatagramas> socket, EnderecoSocket relay_addr, proto::TokenDeRelay token)
      : socket_(std::move(socket)), relay_addr_(relay_addr), token_(std::move(token)) {}

  boost::asio::any_io_executor executor() const override { return socket_->executor(); }
  std::optional<EnderecoSocket> endereco_local() const override { return socket_->endereco_local(); }
  // To the relay whatever the destination, 8 bytes longer: the token first.
  void enviar(std::span<const std::uint8_t> datagrama, const EnderecoSocket& destino) override;
  // Every datagram comes from the relay address, whatever its real source.
  boost::asio::awaitable<std::expected<std::size_t, std::string>> receber(std::span<std::uint8_t> buffer,
                                                                        EnderecoSocket& origem) override;
  std::optional<std::size_t> tentar_receber(std::span<std::uint8_t> buffer, EnderecoSocket& origem) override;
  void fechar() override { socket_->fechar(); }

  const EnderecoSocket& relay_addr() const { return relay_addr_; }
  // "RelayedSocket { relay_addr: 203.0.113.9:3480, .. }": never the token.
  std::string depuracao() const;

 private:
  std::shared_ptr<SocketDeDatagramas> socket_;
  EnderecoSocket relay_addr_;
  proto::TokenDeRelay token_;
};

// Sends the bare token a few times, spaced; a failed send stops it early,
// silently. Never fails.
boost::asio::awaitable<void> registrar_no_relay(EnderecoSocket relay_addr, std::shared_ptr<SocketUdp> socket,
                                                const proto::TokenDeRelay& token, TemposDaConexaoQuic tempos,
                                                RelogioDeEspera& relogio);

// An endpoint over the relay. With a server configuration it accepts (and,
// like the direct path's host, answers only the first attempt); with a
// client configuration it connects by default with it.
std::unique_ptr<EndpointQuic> endpoint_via_relay(std::shared_ptr<SocketUdp> socket, const EnderecoSocket& relay_addr,
                                                 proto::TokenDeRelay token,
                                                 std::optional<ConfigServidorQuic> servidor,
                                                 std::optional<ConfigClienteQuic> cliente);

// `lado` is true on the host.
boost::asio::awaitable<std::expected<ConexaoQuicEstabelecida, ErroDeTransporte>> conectar_pelo_relay(
    std::shared_ptr<SocketUdp> socket, bool lado, EnderecoSocket relay_addr, proto::TokenDeRelay token,
    TemposDaConexaoQuic tempos, RelogioDeEspera& relogio);

}  // namespace qor::transport

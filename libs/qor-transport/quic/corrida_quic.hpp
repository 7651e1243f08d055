#pragma once
// The direct attempt of the QUIC set-up on the punch socket: the viewer
// connects to every target at once and keeps the first handshake that
// completes; the host accepts the first incoming connection. A session's
// host answers only the first connection attempt it sees (its other
// Initials are dropped), so both sides always end up on the same
// connection.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-transport/quic/endpoint_quic.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"
#include "qor-transport/quic/socket_de_datagramas.hpp"
#include "qor-transport/quic/socket_udp.hpp"
#include "qor-transport/quic/tempos_da_conexao_quic.hpp"

namespace qor::transport {

// What a successful set-up yields: the endpoint (the connection needs it
// alive), this side's certificate fingerprint and the connection.
struct ConexaoQuicEstabelecida {
  std::unique_ptr<EndpointQuic> endpoint;
  std::string fingerprint;
  ConexaoQuic conexao;
};

// A session's socket as its endpoint sees it, shared with the set-up's own
// readers. With `so_a_primeira_conexao` (the host), long-header packets of
// any connection attempt but the first are dropped before QUIC sees them, so
// no second connection can begin.
class SocketDaSessaoQuic final : public SocketDeDatagramas {
 public:
  SocketDaSessaoQuic(std::shared_ptr<SocketDeDatagramas> base, bool so_a_primeira_conexao)
      : base_(std::move(base)), filtrar_(so_a_primeira_conexao) {}
  boost::asio::any_io_executor executor() const override { return base_->executor(); }
  std::optional<EnderecoSocket> endereco_local() const override { return base_->endereco_local(); }
  void enviar(std::span<const std::uint8_t> datagrama, const EnderecoSocket& destino) override {
    base_->enviar(datagrama, destino);
  }
  boost::asio::awaitable<std::expected<std::size_t, std::string>> receber(std::span<std::uint8_t> buffer,
                                                                        EnderecoSocket& origem) override;
  std::optional<std::size_t> tentar_receber(std::span<std::uint8_t> buffer, EnderecoSocket& origem) override;
  void fechar() override { base_->fechar(); }

  // Whether a received datagram may reach QUIC; records the first attempt.
  bool admitir(std::span<const std::uint8_t> datagrama);

 private:
  std::shared_ptr<SocketDeDatagramas> base_;
  bool filtrar_;
  std::optional<std::vector<std::uint8_t>> primeira_;  // the client's connection ID of the first attempt
};

// One client attempt, bounded by `prazo`.
boost::asio::awaitable<std::expected<ConexaoQuic, ErroDeTransporte>> tentar_candidato(
    EndpointQuic& endpoint, EnderecoSocket alvo, TemposDaConexaoQuic::Duracao prazo, RelogioDeEspera& relogio);

// The first incoming connection whose handshake completed.
boost::asio::awaitable<std::expected<ConexaoQuic, ErroDeTransporte>> aceitar_conexao(EndpointQuic& endpoint);

// `lado` is true on the host. Runs the keepalive of the punch socket for as
// long as it lasts.
boost::asio::awaitable<std::expected<ConexaoQuicEstabelecida, ErroDeTransporte>> correr_candidatos(
    std::shared_ptr<SocketUdp> socket, bool lado, std::vector<EnderecoSocket> alvos, TemposDaConexaoQuic tempos,
    RelogioDeEspera& relogio);

// The text inside a QUIC error, for wrapping it in another.
std::string texto_interno(const ErroDeTransporte& e);

}  // namespace qor::transport

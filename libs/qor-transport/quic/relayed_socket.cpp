#include "qor-transport/quic/relayed_socket.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-transport/quic/rendezvous_cliente.hpp"
#include "qor-transport/quic/socket_do_furo.hpp"

namespace qor::transport {

namespace asio = boost::asio;

void RelayedSocket::enviar(std::span<const std::uint8_t> datagrama, const EnderecoSocket&) {
  std::vector<std::uint8_t> d(token_.bytes().size() + datagrama.size());
  std::copy(token_.bytes().begin(), token_.bytes().end(), d.begin());
  std::copy(datagrama.begin(), datagrama.end(), d.begin() + token_.bytes().size());
  socket_->enviar(d, relay_addr_);
}

asio::awaitable<std::expected<std::size_t, std::string>> RelayedSocket::receber(std::span<std::uint8_t> buffer,
                                                                              EnderecoSocket& origem) {
  auto n = co_await socket_->receber(buffer, origem);
  if (n) origem = relay_addr_;
  co_return n;
}

std::optional<std::size_t> RelayedSocket::tentar_receber(std::span<std::uint8_t> buffer, EnderecoSocket& origem) {
  auto n = socket_->tentar_receber(buffer, origem);
  if (n) origem = relay_addr_;
  return n;
}

std::string RelayedSocket::depuracao() const {
  return fmt::format("RelayedSocket {{ relay_addr: {}, .. }}", relay_addr_.para_texto());
}

asio::awaitable<void> registrar_no_relay(EnderecoSocket relay_addr, std::shared_ptr<SocketUdp> socket,
                                         const proto::TokenDeRelay& token, TemposDaConexaoQuic tempos,
                                         RelogioDeEspera& relogio) {
  const auto alvo = endereco_para_o_socket(*socket, relay_addr);
  for (unsigned i = 0; i < tempos.registros_no_relay; ++i) {
    if (!enviar_no_descritor(socket->descritor(), token.bytes(), alvo)) break;
    bool seguir = co_await relogio.dormir(tempos.intervalo_dos_registros);  // never inside a condition (g++ 12)
    if (!seguir) break;
  }
  QOR_LOG_DEBUG(kAlvoQuic, "registrado no relay", log::campo("relay_addr", alvo.para_texto()));
}

std::unique_ptr<EndpointQuic> endpoint_via_relay(std::shared_ptr<SocketUdp> socket, const EnderecoSocket& relay_addr,
                                                 proto::TokenDeRelay token,
                                                 std::optional<ConfigServidorQuic> servidor,
                                                 std::optional<ConfigClienteQuic> cliente) {
  auto alvo = endereco_para_o_socket(*socket, relay_addr);
  const bool host = servidor.has_value();
  auto relayed = std::make_shared<RelayedSocket>(std::move(socket), alvo, std::move(token));
  return std::make_unique<EndpointQuic>(std::make_unique<SocketDaSessaoQuic>(std::move(relayed), host),
                                        std::move(servidor), std::move(cliente));
}

asio::awaitable<std::expected<ConexaoQuicEstabelecida, ErroDeTransporte>> conectar_pelo_relay(
    std::shared_ptr<SocketUdp> socket, bool lado, EnderecoSocket relay_addr, proto::TokenDeRelay token,
    TemposDaConexaoQuic tempos, RelogioDeEspera& relogio) {
  co_await registrar_no_relay(relay_addr, socket, token, tempos, relogio);
  if (lado) {
    auto config = config_servidor_quic();
    if (!config) co_return std::unexpected(config.error());
    std::string fingerprint = config->fingerprint;
    auto endpoint = endpoint_via_relay(socket, relay_addr, std::move(token), std::move(*config), std::nullopt);
    auto c = co_await aceitar_conexao(*endpoint);
    if (!c) co_return std::unexpected(c.error());
    co_return ConexaoQuicEstabelecida{std::move(endpoint), std::move(fingerprint), std::move(*c)};
  }
  auto config = config_cliente_quic();
  if (!config) co_return std::unexpected(config.error());
  std::string fingerprint = config->fingerprint;
  auto endpoint = endpoint_via_relay(socket, relay_addr, std::move(token), std::nullopt, std::move(*config));
  bool esperou = co_await relogio.dormir(tempos.espera_do_viewer_no_relay);
  if (!esperou) co_return std::unexpected(erro_quic("operação cancelada"));
  auto c = co_await endpoint->conectar(relay_addr, tempos.prazo_do_relay);
  if (!c) co_return std::unexpected(erro_quic(fmt::format("handshake cliente: {}", texto_interno(c.error()))));
  co_return ConexaoQuicEstabelecida{std::move(endpoint), std::move(fingerprint), std::move(*c)};
}

}  // namespace qor::transport

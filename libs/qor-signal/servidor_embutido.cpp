/*
 * Starts a signalling server on the caller's own io_context and works out which local IPv4 address
 * leads towards a target. The server binds to every interface, so the address it returns names no
 * particular machine; the probe supplies a concrete one for the same port.
 */
#include "qor-signal/servidor_embutido.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>

#include "qor-proto/endereco_asio.hpp"
#include "qor-signal/servidor_de_sinalizacao.hpp"

namespace qor::signal {

namespace net = boost::asio;

net::awaitable<std::expected<proto::EnderecoSocket, ErroDoServidor>> escutar_embutido(std::uint16_t porta) {
  auto ex = co_await net::this_coro::executor;
  // The cast is only valid when the coroutine runs on an io_context executor.
  auto& contexto = static_cast<net::io_context&>(net::query(ex, net::execution::context));
  ConfigDoServidor cfg;
  cfg.endereco = proto::EnderecoSocket{proto::EnderecoIp::v4({0, 0, 0, 0}), porta, 0};
  cfg.porta_rendezvous = 0;
  cfg.porta_relay = 0;
  auto servidor = ServidorDeSinalizacao::iniciar(contexto, std::move(cfg));
  if (!servidor) co_return std::unexpected(std::move(servidor.error()));
  // With `porta` 0 the system chooses, so the real port is read back from the listener.
  auto endereco = (*servidor)->endereco();
  (*servidor)->destacar();
  co_return endereco;
}

std::optional<proto::EnderecoSocket> descobrir_ipv4_local(std::uint16_t porta, const proto::EnderecoSocket& alvo) {
  net::io_context contexto;
  net::ip::udp::socket socket(contexto);
  boost::system::error_code ec;
  socket.open(net::ip::udp::v4(), ec);
  if (!ec) socket.bind(net::ip::udp::endpoint(net::ip::address_v4::any(), 0), ec);
  // A UDP connect sends nothing: it only picks the route and the local address.
  if (!ec) socket.connect(proto::para_endpoint(alvo), ec);
  if (ec) return std::nullopt;
  auto local = socket.local_endpoint(ec);
  // An unspecified address names no interface, so it counts as having no route.
  if (ec || !local.address().is_v4() || local.address().is_unspecified()) return std::nullopt;
  return proto::EnderecoSocket{proto::EnderecoIp::v4(local.address().to_v4().to_bytes()), porta, 0};
}

}  // namespace qor::signal

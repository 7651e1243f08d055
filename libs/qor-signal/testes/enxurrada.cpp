#include "qor-signal/testes/enxurrada.hpp"

#include <memory>
#include <random>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "qor-base/canal.hpp"
#include "qor-proto/client_message.hpp"
#include "qor-proto/server_message.hpp"

namespace qor::signal::testes {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using net::ip::tcp;
using Ws = websocket::stream<beast::tcp_stream>;

net::ip::address_v4 endereco_do_atacante(std::size_t i) {
  return net::ip::address_v4(
      net::ip::address_v4::bytes_type{127, 1, static_cast<unsigned char>(i / 250), static_cast<unsigned char>(i % 250 + 1)});
}

std::string mensagem(const Enxurrada& e, std::mt19937_64& sorte) {
  using proto::ClientMessage;
  if (e.ataque == Ataque::Pedidos) return proto::escrever_client_message({ClientMessage::Connect{e.alvo, {}, {}}});
  ClientMessage::Resume r{proto::SessionId{sorte() % 100000 + 1},
                          proto::TextoSecreto(fmt::format("{:016x}{:016x}", sorte(), sorte()))};
  return proto::escrever_client_message({r});
}

net::awaitable<bool> escrever(Ws& ws, const std::string& texto) {
  boost::system::error_code ec;
  co_await ws.async_write(net::buffer(texto), net::redirect_error(net::use_awaitable, ec));
  co_return !ec;
}

net::awaitable<std::optional<proto::ServerMessage>> ler(Ws& ws) {
  boost::system::error_code ec;
  beast::flat_buffer b;
  co_await ws.async_read(b, net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return std::nullopt;
  auto m = proto::ler_server_message(beast::buffers_to_string(b.data()));
  if (!m) co_return std::nullopt;
  co_return std::move(*m);
}

// One attacker, up to its pong; false when a step failed.
net::awaitable<bool> atacar(Ws& ws, const Enxurrada& e, std::size_t i, ResultadoDaEnxurrada& r) {
  auto& tcp_stream = beast::get_lowest_layer(ws);
  boost::system::error_code ec;
  tcp_stream.socket().open(tcp::v4(), ec);
  if (!ec) tcp_stream.socket().bind(tcp::endpoint(endereco_do_atacante(i), 0), ec);
  if (ec) co_return false;
  tcp_stream.expires_after(e.prazo);
  co_await tcp_stream.async_connect(tcp::endpoint(net::ip::address_v4::loopback(), e.porta),
                                    net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return false;
  co_await ws.async_handshake("127.0.0.1", "/", net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return false;
  // From here on the WebSocket's own deadline, per read.
  tcp_stream.expires_never();
  ws.set_option(websocket::stream_base::timeout{e.prazo, e.prazo, false});
  ws.text(true);

  bool ok = co_await escrever(ws, proto::escrever_client_message({proto::ClientMessage::Hello{}}));
  if (!ok) co_return false;
  auto welcome = co_await ler(ws);
  if (!welcome || !std::holds_alternative<proto::ServerMessage::Welcome>(welcome->v)) co_return false;

  std::mt19937_64 sorte(i);
  for (std::size_t k = 0; k < e.mensagens_por_atacante; ++k) {
    ok = co_await escrever(ws, mensagem(e, sorte));
    if (!ok) co_return false;
  }
  ok = co_await escrever(ws, proto::escrever_client_message({proto::ClientMessage::Ping{}}));
  if (!ok) co_return false;
  for (;;) {
    auto m = co_await ler(ws);
    if (!m) co_return false;
    if (std::holds_alternative<proto::ServerMessage::Pong>(m->v)) co_return true;
    if (auto* erro = std::get_if<proto::ServerMessage::Error>(&m->v))
      ++r.erros[erro->detail];
    else
      ++r.outras_respostas;
  }
}

net::awaitable<void> atacar_e_avisar(Ws& ws, const Enxurrada& e, std::size_t i, ResultadoDaEnxurrada& r,
                                     Remetente<bool> feito) {
  bool ok = co_await atacar(ws, e, i, r);
  feito.tentar_enviar(ok);
}

}  // namespace

net::awaitable<ResultadoDaEnxurrada> inundar(Enxurrada e) {
  auto ex = co_await net::this_coro::executor;
  ResultadoDaEnxurrada r;
  auto canal = criar_canal<bool>(ex, {.mensagens = e.atacantes + 1});
  std::vector<std::unique_ptr<Ws>> atacantes;
  std::size_t iniciados = 0, terminados = 0;
  while (terminados < e.atacantes) {
    while (iniciados < e.atacantes && iniciados - terminados < e.ao_mesmo_tempo) {
      atacantes.push_back(std::make_unique<Ws>(ex));
      // Named: g++ 12 destroys a temporary argument of a coroutine twice.
      Remetente<bool> feito = canal.first;
      net::co_spawn(ex, atacar_e_avisar(*atacantes.back(), e, iniciados, r, std::move(feito)), net::detached);
      ++iniciados;
    }
    auto ok = co_await canal.second.receber();
    ++terminados;
    if (ok && *ok)
      ++r.prontos;
    else
      ++r.falhas;
  }
  // Every attacker goes at once, its socket closed under it.
  atacantes.clear();
  co_return r;
}

}  // namespace qor::signal::testes

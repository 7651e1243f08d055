/*
 * Runs the direct attempt over a punched UDP socket, with the keepalive going until the attempt
 * ends. The viewer starts one client handshake per target on a single endpoint; each attempt
 * reports through a channel, the first success wins, and the rest are cancelled and awaited. The
 * host wraps the same kind of socket in a filter that admits one connection attempt and waits for
 * its handshake. Either way the result carries the endpoint along with the connection, which
 * cannot live without it.
 */
#include "qor-transport/quic/corrida_quic.hpp"

#include <algorithm>
#include <chrono>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "qor-base/canal.hpp"
#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-transport/quic/furo_udp.hpp"
#include "qor-transport/quic/rendezvous_cliente.hpp"

namespace qor::transport {

namespace asio = boost::asio;

// `texto()` puts a prefix before a QUIC error's text. Taking the bare text keeps that prefix from
// appearing twice when the caller wraps it with `erro_quic`.
std::string texto_interno(const ErroDeTransporte& e) {
  if (auto* q = std::get_if<erro::Quic>(&e.variante())) return q->texto;
  return e.texto();
}

// A long header holds a flag byte, four version bytes, then each connection ID after its length
// byte. With an 8-byte destination ID, the source length is at index 14 and the source ID starts
// at 15; if that is 4 bytes long, the datagram needs at least 19.
bool SocketDaSessaoQuic::admitir(std::span<const std::uint8_t> d) {
  // Short-header packets belong to connections that exist; only long headers
  // (Initial, 0-RTT, Handshake) can start one. A client keeps its source
  // connection ID for the whole handshake, so it names the attempt.
  if (!filtrar_ || d.empty() || !(d[0] & 0x80)) return true;
  // Each length is checked before the byte it guards is read. Cut packets are refused here, before
  // they could be recorded as the first attempt.
  if (d.size() < 6) return false;
  std::size_t dcil = d[5];
  if (d.size() < 7 + dcil) return false;
  std::size_t scil = d[6 + dcil];
  if (d.size() < 7 + dcil + scil) return false;
  auto scid = d.subspan(7 + dcil, scil);
  // The first complete long header takes the slot for the life of this socket, whether or not its
  // handshake succeeds. Being an optional, it also counts an empty connection ID as taken.
  if (!primeira_) {
    primeira_.emplace(scid.begin(), scid.end());
    return true;
  }
  // The four-iterator form compares lengths too, so an ID that merely starts like the recorded one
  // does not match.
  return std::equal(scid.begin(), scid.end(), primeira_->begin(), primeira_->end());
}

// A refused datagram is overwritten by the next one and the caller never learns of it. Errors from
// the base socket are passed on and skip the filter.
asio::awaitable<std::expected<std::size_t, std::string>> SocketDaSessaoQuic::receber(std::span<std::uint8_t> buffer,
                                                                                   EnderecoSocket& origem) {
  for (;;) {
    auto n = co_await base_->receber(buffer, origem);
    if (!n || admitir(buffer.first(*n))) co_return n;
  }
}

std::optional<std::size_t> SocketDaSessaoQuic::tentar_receber(std::span<std::uint8_t> buffer, EnderecoSocket& origem) {
  // Goes on past refused datagrams, since returning nothing for one would look like an empty queue
  // while admitted packets may still be waiting.
  for (;;) {
    auto n = base_->tentar_receber(buffer, origem);
    if (!n || admitir(buffer.first(*n))) return n;
  }
}

asio::awaitable<std::expected<ConexaoQuic, ErroDeTransporte>> tentar_candidato(EndpointQuic& endpoint,
                                                                              EnderecoSocket alvo,
                                                                              TemposDaConexaoQuic::Duracao prazo,
                                                                              RelogioDeEspera& relogio) {
  // The clock here only measures the time for the log; the endpoint enforces `prazo`.
  const auto inicio = relogio.agora();
  // The endpoint reports a connection that could not start and a handshake
  // that failed alike; both read as a failed handshake here.
  auto r = co_await endpoint.conectar(alvo, prazo);
  if (!r) {
    QOR_LOG_DEBUG(kAlvoQuic, "furo: candidato falhou", log::campo("addr", alvo.para_texto()),
                  log::campo("erro", r.error()));
    co_return std::unexpected(erro_quic(fmt::format("handshake cliente: {}", texto_interno(r.error()))));
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(relogio.agora() - inicio).count();
  QOR_LOG_INFO(kAlvoQuic, "furo: candidato FECHOU", log::campo("addr", alvo.para_texto()),
               log::campo("ms", static_cast<std::int64_t>(ms)));
  co_return std::move(*r);
}

asio::awaitable<std::expected<ConexaoQuic, ErroDeTransporte>> aceitar_conexao(EndpointQuic& endpoint) {
  // The endpoint hands over only connections whose handshake completed; a
  // failed first handshake leaves nothing to accept, and the set-up's
  // deadline ends the wait.
  auto c = co_await endpoint.aceitar();
  if (!c) co_return std::unexpected(erro_quic("endpoint fechado"));
  co_return std::move(*c);
}

namespace {

struct ResultadoDaTentativa {
  std::expected<ConexaoQuic, ErroDeTransporte> r;
};

// `endpoint` outlives the attempt: the race waits for every attempt to end.
asio::awaitable<void> tentar_e_avisar(EndpointQuic* endpoint, EnderecoSocket alvo, TemposDaConexaoQuic::Duracao prazo,
                                      RelogioDeEspera& relogio, Remetente<ResultadoDaTentativa> destino) {
  auto r = co_await tentar_candidato(*endpoint, alvo, prazo, relogio);
  // The result is moved into the message, so a copy is kept to close the connection if the channel
  // does not take it. Otherwise a completed handshake would stay open with no one to use it.
  std::optional<ConexaoQuic> copia;
  if (r) copia = *r;
  if (destino.tentar_enviar(ResultadoDaTentativa{std::move(r)}) != ResultadoDoEnvio::Enviado && copia)
    copia->fechar(0, "corrida perdida");
}

// Collects one result per target and returns only after the attempts have reported or the channel
// has ended, as they use the endpoint through a raw pointer.
asio::awaitable<std::expected<ConexaoQuicEstabelecida, ErroDeTransporte>> correr_como_viewer(
    std::shared_ptr<SocketUdp> socket, std::vector<EnderecoSocket> alvos, TemposDaConexaoQuic tempos,
    RelogioDeEspera& relogio) {
  if (alvos.empty()) co_return std::unexpected(erro_quic("sem candidatos para conectar"));
  auto ep = endpoint_cliente_no_socket(std::make_unique<SocketDaSessaoQuic>(socket, false));
  if (!ep) co_return std::unexpected(ep.error());
  auto ex = co_await asio::this_coro::executor;
  auto canal = criar_canal<ResultadoDaTentativa>(ex);  // no structured bindings in a coroutine (g++ 12)
  auto& entrada = canal.first;
  auto& resultados = canal.second;
  // Declared after the endpoint, so the tasks are destroyed before it.
  std::vector<Tarefa> tentativas;
  for (const auto& alvo : alvos)
    tentativas.push_back(Tarefa::iniciar(
        ex, tentar_e_avisar(ep->endpoint.get(), alvo, tempos.prazo_da_corrida, relogio, entrada), "furo-tentativa"));
  // Drops this function's own sender, leaving only the copies in the attempts. The channel then
  // ends when they do; without this, an attempt cancelled before reporting would leave the loop
  // waiting forever.
  entrada = Remetente<ResultadoDaTentativa>{};

  std::optional<ConexaoQuic> vencedora;
  std::optional<ErroDeTransporte> ultimo_erro;
  for (std::size_t chegaram = 0; chegaram < alvos.size(); ++chegaram) {
    auto r = co_await resultados.receber();
    if (!r) break;
    if (!r->r) {
      ultimo_erro = r->r.error();
      continue;
    }
    // Another handshake may complete before its cancellation takes effect. It is closed at once,
    // so only one connection remains.
    if (vencedora) {
      r->r->fechar(0, "corrida perdida");
      continue;
    }
    vencedora = std::move(*r->r);
    // The others are dropped; the loop goes on to see them end.
    for (auto& t : tentativas) t.cancelar();
  }
  // The winner is checked first because attempts that fail after it also set `ultimo_erro`. With
  // neither, every attempt ended without reporting.
  if (vencedora) co_return ConexaoQuicEstabelecida{std::move(ep->endpoint), std::move(ep->fingerprint), *vencedora};
  if (ultimo_erro) co_return std::unexpected(*ultimo_erro);
  co_return std::unexpected(erro_quic("operação cancelada"));
}

}  // namespace

asio::awaitable<std::expected<ConexaoQuicEstabelecida, ErroDeTransporte>> correr_candidatos(
    std::shared_ptr<SocketUdp> socket, bool lado, std::vector<EnderecoSocket> alvos, TemposDaConexaoQuic tempos,
    RelogioDeEspera& relogio) {
  auto ex = co_await asio::this_coro::executor;
  // Started before `alvos` is moved into the race, and held in a local so that it runs until this
  // coroutine ends on either branch.
  auto keepalive = iniciar_keepalive_do_furo(ex, *socket, alvos, tempos.intervalo_do_keepalive, relogio);
  if (!lado) {
    auto r = co_await correr_como_viewer(socket, std::move(alvos), tempos, relogio);
    co_return r;
  }
  // The host uses `alvos` only for the keepalive: it connects to no one, and the filter turns away
  // every attempt but the first.
  auto ep = endpoint_servidor_no_socket(std::make_unique<SocketDaSessaoQuic>(socket, true));
  if (!ep) co_return std::unexpected(ep.error());
  auto c = co_await aceitar_conexao(*ep->endpoint);
  if (!c) co_return std::unexpected(c.error());
  co_return ConexaoQuicEstabelecida{std::move(ep->endpoint), std::move(ep->fingerprint), std::move(*c)};
}

}  // namespace qor::transport

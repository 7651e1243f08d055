#pragma once
// For tests: one side of a session as the product runs it, host or viewer:
// the signalling connection, the request and its answer, the QUIC set-up
// through the server's rendezvous and relay, the key exchange, and one
// control message each way.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include "qor-auth/fonte_do_segredo.hpp"
#include "qor-base/canal.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-control/controle.hpp"
#include "qor-proto/session_password.hpp"
#include "qor-transport/quic/canal_quic_autenticado.hpp"
#include "qor-transport/quic/conectar_quic.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"

namespace qor::signal::testes {

namespace net = boost::asio;
using transport::ErroDeTransporte;

inline const proto::PeerId kHost = *proto::PeerId::novo(987654321);

// The set-up's view of the signalling client; with a black hole given, every
// announced candidate list is replaced by it, so no punch reaches the peer.
class SinalizacaoDoTeste final : public transport::SinalizacaoDaConexaoQuic {
 public:
  SinalizacaoDoTeste(const transport::Sinalizacao& s, std::optional<proto::EnderecoSocket> buraco)
      : s_(s), buraco_(buraco) {}
  std::expected<void, ErroDeTransporte> enviar_relay(proto::SessionId sessao,
                                                     const proto::RelayPayload& payload) const override {
    auto p = payload;
    if (auto* q = std::get_if<proto::RelayPayload::QuicEndpoint>(&p.v); q && buraco_) q->candidatos = {*buraco_};
    return s_.enviar_relay(sessao, p);
  }
  std::optional<proto::TokenDeRelay> token_de_relay(proto::SessionId sessao) const override {
    return s_.token_de_relay(sessao);
  }

 private:
  const transport::Sinalizacao& s_;
  std::optional<proto::EnderecoSocket> buraco_;
};

// The relay payloads of one session out of a client's events.
inline net::awaitable<void> separar_payloads(transport::ReceptorDeSinalizacao& eventos,
                                      Remetente<proto::RelayPayload> payloads) {
  for (;;) {
    auto e = co_await eventos.receber();
    if (!e || std::holds_alternative<transport::evento::Disconnected>(*e)) co_return;
    if (auto* r = std::get_if<transport::evento::Relay>(&*e)) payloads.tentar_enviar(std::move(r->payload));
  }
}

struct Desfecho {
  std::string texto;              // "ok" and what came from the other side, or the error
  bool senha_incorreta = false;
};

// One control message each way over an authenticated channel: the host
// sends its screen, the viewer its size; with `receber_primeiro`, this side
// answers the other's message.
inline net::awaitable<Desfecho> trocar_controle(transport::CanalDeControle& canal, bool host,
                                               bool receber_primeiro = false) {
  control::Controle minha = host ? control::Controle{control::Controle::Tela{1920, 1080, 0, 0, "tela"}}
                                 : control::Controle{control::Controle::Redimensionou{1280, 720}};
  auto texto = minha.codificar();
  if (!texto) co_return Desfecho{"a mensagem de controle não se codificou"};
  std::optional<std::vector<std::uint8_t>> recebida;
  if (receber_primeiro) recebida = co_await canal.receber();
  auto enviado = co_await canal.enviar(std::vector<std::uint8_t>(texto->begin(), texto->end()));
  if (!enviado) co_return Desfecho{"envio: " + enviado.error().texto()};
  if (!receber_primeiro) recebida = co_await canal.receber();
  if (!recebida) co_return Desfecho{"nada recebido"};
  auto controle = control::Controle::decodificar(std::span<const std::uint8_t>(*recebida));
  if (!controle) co_return Desfecho{"mensagem de controle ilegível"};
  if (auto* t = std::get_if<control::Controle::Tela>(&controle->v)) co_return Desfecho{"ok tela " + std::to_string(t->largura)};
  if (auto* r = std::get_if<control::Controle::Redimensionou>(&controle->v))
    co_return Desfecho{"ok redimensionou " + std::to_string(r->largura)};
  co_return Desfecho{"outra mensagem de controle"};
}

// One side after the connection: the key exchange, then one control message each way.
inline net::awaitable<Desfecho> usar_conexao(transport::ConexaoQuicEstabelecida c, bool host, proto::SessionId sessao,
                                      proto::PeerId viewer, std::string_view senha) {
  using transport::PapelDoPeer;
  auto papel = host ? PapelDoPeer::Answerer : PapelDoPeer::Offerer;
  std::expected<transport::StreamBidi, ErroDeTransporte> stream = std::unexpected(transport::erro::SessaoEncerrada{});
  if (host)
    stream = co_await c.conexao.aceitar_bidi();
  else
    stream = co_await c.conexao.abrir_bidi();
  if (!stream) co_return Desfecho{"stream: " + stream.error().texto()};
  auto ctx = transport::identidades_do_canal_quic(c.conexao, c.fingerprint, papel, sessao.valor, viewer, kHost);
  if (!ctx) co_return Desfecho{"contexto: " + ctx.error().texto()};
  auto fonte = auth::FonteDoSegredo::senha(proto::SessionPassword::from_user_input(senha));
  auto canal = co_await transport::autenticar_canal_quic(std::move(*stream), papel, std::move(fonte), std::move(*ctx));
  if (!canal) co_return Desfecho{canal.error().texto(), canal.error().eh<transport::erro::SenhaIncorreta>()};

  auto d = co_await trocar_controle(**canal, host);
  if (!d.texto.starts_with("ok")) co_return d;
  // The viewer ends the connection; on both sides the channel's reader then
  // ends by itself before the channel goes.
  if (!host) c.conexao.fechar(0, "fim");
  for (;;) {
    auto m = co_await (*canal)->receber();
    if (!m) break;
  }
  co_await c.conexao.fechamento();
  co_return d;
}

struct LadoDoPar {
  bool host = false;
  std::string url;
  std::string senha;
  // Every announced candidate list replaced by this address: no punch arrives.
  std::optional<proto::EnderecoSocket> buraco;
  transport::AjustesDaConexaoQuic ajustes;
  // Called once the signalling connection is up (or failed), before anything else.
  std::function<void()> ao_registrar;
  // When QUIC gives up, the WebRTC fallback with the welcome's ICE servers.
  bool webrtc = false;
};

// The rest of the session's relay payloads to the WebRTC signalling handler.
inline net::awaitable<void> bombear_webrtc(std::shared_ptr<transport::PeerWebRtc> peer,
                                           Receptor<proto::RelayPayload>& payloads) {
  for (;;) {
    auto p = co_await payloads.receber();
    if (!p) co_return;
    // A payload the stack refuses is logged by it; the next one may still do.
    auto r = co_await transport::tratar_sinal_webrtc(*peer, *p);
    (void)r;
  }
}

inline net::awaitable<void> esperar_canal_webrtc(
    std::shared_ptr<transport::PeerWebRtc> peer,
    Remetente<std::expected<transport::CanalDeDadosPendente, ErroDeTransporte>> saida) {
  auto r = co_await transport::aguardar_canal_de_controle(*peer);
  saida.tentar_enviar(std::move(r));
}

// The viewer's last word, or the channel's end.
inline net::awaitable<void> esperar_despedida(transport::CanalDeControle& canal, Remetente<bool> fim) {
  auto m = co_await canal.receber();
  (void)m;
  fim.tentar_enviar(true);
}

// The fallback: the viewer offers, the host answers, both authenticate over
// the control data channel and trade one control message.
inline net::awaitable<Desfecho> jogar_webrtc(const transport::Sinalizacao& s, Receptor<proto::RelayPayload>& payloads,
                                             bool host, proto::SessionId sessao, proto::PeerId viewer,
                                             std::string_view senha) {
  using namespace std::chrono_literals;
  using transport::PapelDoPeer;
  auto ex = co_await net::this_coro::executor;
  const auto papel = host ? PapelDoPeer::Answerer : PapelDoPeer::Offerer;
  auto criado = transport::criar_peer(ex, s, s.ice_servers, sessao.valor, papel);
  if (!criado) co_return Desfecho{"webrtc: " + criado.error().texto()};
  std::shared_ptr<transport::PeerWebRtc> peer = std::move(*criado);
  Tarefa bomba = Tarefa::iniciar(ex, bombear_webrtc(peer, payloads), "sinalização do WebRTC");
  if (!host) {
    auto offer = co_await transport::enviar_offer(*peer, false);
    if (!offer) co_return Desfecho{"offer: " + offer.error().texto()};
  }
  auto canal = criar_canal<std::expected<transport::CanalDeDadosPendente, ErroDeTransporte>>(ex);
  Tarefa espera = Tarefa::iniciar(ex, esperar_canal_webrtc(peer, std::move(canal.first)), "canal do WebRTC");
  auto aberto = co_await canal.second.receber_ate(std::chrono::steady_clock::now() + 30s);
  if (!aberto) co_return Desfecho{"o canal de controle do WebRTC não abriu"};
  if (!*aberto) co_return Desfecho{"canal: " + aberto->error().texto()};
  auto identidades = transport::ler_descricoes(*peer, viewer, kHost);
  if (!identidades) co_return Desfecho{"descrições: " + identidades.error().texto()};
  auto fonte = auth::FonteDoSegredo::senha(proto::SessionPassword::from_user_input(senha));
  auth::ContextoHandshake contexto = *identidades;
  auto autenticado = co_await std::move(**aberto).autenticar(papel, std::move(fonte), std::move(contexto));
  if (!autenticado)
    co_return Desfecho{autenticado.error().texto(), autenticado.error().eh<transport::erro::SenhaIncorreta>()};
  // The host answers the viewer's message, so the viewer has both once it
  // has the answer; it says goodbye and leaves. The host stays for that last
  // word (or the channel's end, or a while), so its answer is not cut off in
  // flight by its own teardown.
  auto d = co_await trocar_controle(**autenticado, host, host);
  if (!d.texto.starts_with("ok")) co_return d;
  d.texto += " pelo webrtc";
  if (host) {
    auto fim = criar_canal<bool>(ex);
    Tarefa espera_da_despedida =
        Tarefa::iniciar(ex, esperar_despedida(**autenticado, std::move(fim.first)), "despedida do viewer");
    co_await fim.second.receber_ate(std::chrono::steady_clock::now() + 10s);
  } else {
    const std::vector<std::uint8_t> despedida{'f', 'i', 'm'};
    auto enviada = co_await (*autenticado)->enviar(despedida);
    (void)enviada;
  }
  co_return d;
}

inline net::awaitable<Desfecho> jogar_lado(LadoDoPar p) {
  using namespace std::chrono_literals;
  const bool host = p.host;
  auto r = co_await transport::abrir_sinalizacao(host ? std::optional(kHost) : std::nullopt, p.url, std::nullopt,
                                                 std::nullopt);
  if (p.ao_registrar) p.ao_registrar();
  if (!r) co_return Desfecho{"sinalização: " + r.error().texto()};
  auto& s = r->first;
  auto& eventos = r->second;
  proto::SessionId sessao;
  proto::PeerId viewer = s.assigned_id;
  if (host) {
    auto e = co_await eventos.receber_ate(std::chrono::steady_clock::now() + 10s);
    auto* pedido = e ? std::get_if<transport::evento::ConnectionRequest>(&*e) : nullptr;
    if (!pedido) co_return Desfecho{"o pedido de conexão não veio"};
    sessao = pedido->session;
    viewer = pedido->from;
    if (!s.responder(sessao, true)) co_return Desfecho{"responder falhou"};
  } else {
    if (!s.pedir_conexao(kHost, {proto::CodecKind::H264})) co_return Desfecho{"pedir falhou"};
    auto e = co_await eventos.receber_ate(std::chrono::steady_clock::now() + 10s);
    auto* resposta = e ? std::get_if<transport::evento::ConnectionResponse>(&*e) : nullptr;
    if (!resposta || !resposta->accepted) co_return Desfecho{"a resposta não veio"};
    sessao = resposta->session;
  }

  auto ex = co_await net::this_coro::executor;
  auto canal = criar_canal<proto::RelayPayload>(ex);  // no structured bindings in a coroutine (g++ 12)
  auto separador = Tarefa::iniciar(ex, separar_payloads(eventos, std::move(canal.first)), "separar_payloads");
  transport::PedidoDeConexaoQuic pedido;
  pedido.rendezvous = s.rendezvous;
  pedido.rendezvous_v6 = s.rendezvous_v6;
  pedido.relay = s.relay;
  pedido.sessao = sessao;
  pedido.lado = host;
  SinalizacaoDoTeste sinalizacao(s, p.buraco);
  auto c = co_await transport::conectar_quic(pedido, sinalizacao, canal.second, p.ajustes);
  if (!c && p.webrtc) co_return co_await jogar_webrtc(s, canal.second, host, sessao, viewer, p.senha);
  if (!c) co_return Desfecho{"quic: " + c.error().texto()};
  co_return co_await usar_conexao(std::move(*c), host, sessao, viewer, p.senha);
}

}  // namespace qor::signal::testes

/*
 * Plays the host end of a session so that a viewer can be tested against it. `iniciar` opens the
 * signalling and leaves `laco` running; the loop answers connection requests and starts a `rodada`
 * for an accepted or resumed session, feeding it relayed payloads through a channel. A round sets
 * up QUIC or WebRTC, authenticates the control channel and then echoes until it closes. Loop,
 * round and test share one `Estado`, and progress comes out as short texts that `esperar` matches,
 * so changing a text changes what tests can wait for.
 */
#include "qor-viewer/testes/host_roteirizado.hpp"

#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/this_coro.hpp>

#include "qor-auth/fonte_do_segredo.hpp"
#include "qor-proto/session_password.hpp"
#include "qor-transport/quic/canal_quic_autenticado.hpp"
#include "qor-transport/quic/conectar_quic.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"

namespace qor::viewer::teste {

namespace net = boost::asio;
namespace ev = transport::evento;
using transport::PapelDoPeer;

// The mutex covers `vinculos` and `conexao_quic`, which a round writes while the test may be
// reading or taking them.
struct HostRoteirizado::Estado {
  RoteiroDoHost roteiro;
  std::optional<transport::Sinalizacao> sinalizacao;
  Remetente<std::string> observacoes;
  // The running round's payloads and the round itself; a fresh round
  // replaces both (dropping the old one cancels it).
  Remetente<proto::RelayPayload> payloads;
  Tarefa rodada;
  mutable std::mutex mutex;
  std::vector<VinculoDoHost> vinculos;
  std::optional<transport::ConexaoQuic> conexao_quic;

  void observar(std::string o) { observacoes.tentar_enviar(std::move(o)); }
  // An empty `senha` selects the source without a password, not a password of zero characters.
  // Each round builds its own source because the authentication takes it by move.
  auth::FonteDoSegredo fonte() const {
    if (roteiro.senha.empty()) return auth::FonteDoSegredo::sem_senha();
    return auth::FonteDoSegredo::senha(proto::SessionPassword::from_user_input(roteiro.senha));
  }
  // Called before the authentication runs, so a key exchange that then fails still leaves its
  // entry.
  void vincular(const auth::ContextoHandshake& c) {
    std::lock_guard g(mutex);
    vinculos.push_back({c.fp_host, c.fp_viewer});
  }
};

namespace {

using Estado = HostRoteirizado::Estado;
using Canal = std::unique_ptr<transport::CanalDeControle>;

// Runs beside the round, handing relayed payloads to the peer until the channel ends. The result
// of a single signal is dropped, so one the peer refuses does not stop the later ones.
net::awaitable<void> bombear(std::shared_ptr<transport::PeerWebRtc> peer, Receptor<proto::RelayPayload> payloads) {
  for (;;) {
    auto p = co_await payloads.receber();
    if (!p) co_return;
    auto r = co_await transport::tratar_sinal_webrtc(*peer, *p);
    (void)r;
  }
}

// `canal` is a plain reference: the round owns the channel and must stay suspended on this call
// for as long as the echo runs. A failed send is only noted; the loop ends when a receive yields
// nothing.
net::awaitable<void> ecoar(std::shared_ptr<Estado> e, transport::CanalDeControle& canal) {
  e->observar("autenticado");
  for (;;) {
    auto m = co_await canal.receber();
    if (!m) {
      e->observar("canal encerrado");
      co_return;
    }
    auto enviado = co_await canal.enviar(std::move(*m));
    e->observar(enviado ? "eco" : "eco falhou");
  }
}

// One set-up from start to end. The arguments are taken by value because the coroutine goes on
// after `nova_rodada` has returned.
net::awaitable<void> rodada(std::shared_ptr<Estado> e, proto::SessionId sessao, proto::PeerId viewer,
                            Receptor<proto::RelayPayload> payloads) {
  auto ex = co_await net::this_coro::executor;
  const transport::Sinalizacao& s = *e->sinalizacao;
  const proto::RelayPayload desisto{proto::RelayPayload::QuicDesistiu{}};
  std::optional<transport::ConexaoQuicEstabelecida> quic;
  // Without a rendezvous neither branch runs: the round goes straight to WebRTC and sends no
  // `quic_desistiu`, even if the script asks for it.
  if (s.rendezvous && e->roteiro.desistir_do_quic) {
    (void)s.enviar_relay(sessao, desisto);
    e->observar("quic_desistiu enviado");
  } else if (s.rendezvous) {
    transport::PedidoDeConexaoQuic pedido;
    pedido.rendezvous = s.rendezvous;
    pedido.rendezvous_v6 = s.rendezvous_v6;
    pedido.relay = s.relay;
    pedido.sessao = sessao;
    pedido.lado = true;
    transport::AjustesDaConexaoQuic ajustes;
    ajustes.aceitar_loopback = true;
    transport::SinalizacaoPorHandle<transport::Sinalizacao> para_o_quic(s);
    // `payloads` is not moved here, because after a failed attempt the WebRTC pump below takes it
    // over.
    auto q = co_await transport::conectar_quic(pedido, para_o_quic, payloads, ajustes);
    if (q) {
      quic.emplace(std::move(*q));
    } else {
      e->observar("quic falhou: " + q.error().texto());
      (void)s.enviar_relay(sessao, desisto);
    }
  }

  if (quic) {
    {
      // Stored before the first wait on the connection, so `derrubar_transporte` can also cut it
      // during authentication. The block releases the lock before the coroutine suspends.
      std::lock_guard g(e->mutex);
      e->conexao_quic = quic->conexao;
    }
    auto stream = co_await quic->conexao.aceitar_bidi();
    if (!stream) {
      e->observar("stream falhou: " + stream.error().texto());
      co_return;
    }
    auto ctx = transport::identidades_do_canal_quic(quic->conexao, quic->fingerprint, PapelDoPeer::Answerer,
                                                    sessao.valor, viewer, kIdDoHost);
    if (!ctx) {
      e->observar("identidades falharam: " + ctx.error().texto());
      co_return;
    }
    e->vincular(*ctx);
    auto fonte = e->fonte();
    auth::ContextoHandshake contexto = *ctx;
    auto canal = co_await transport::autenticar_canal_quic(std::move(*stream), PapelDoPeer::Answerer,
                                                           std::move(fonte), std::move(contexto));
    if (!canal) {
      e->observar("autenticação falhou: " + canal.error().texto());
      co_return;
    }
    co_await ecoar(e, **canal);
    // A round that got QUIC never falls back to WebRTC; once this connection is lost, a new set-up
    // takes another event in `laco`.
    co_return;
  }

  auto criado = transport::criar_peer(ex, s, s.ice_servers, sessao.valor, PapelDoPeer::Answerer, {"127.0.0.1"});
  if (!criado) {
    e->observar("peer falhou: " + criado.error().texto());
    co_return;
  }
  std::shared_ptr<transport::PeerWebRtc> peer = std::move(*criado);
  // Has to start before the wait below, since the control channel cannot open until the viewer's
  // relayed signals reach the peer. Payloads queued since the round began are handled now. The
  // task is local, so leaving the round drops the pump too.
  auto bomba = Tarefa::iniciar(ex, bombear(peer, std::move(payloads)), "bomba do host");
  auto pendente = co_await transport::aguardar_canal_de_controle(*peer);
  if (!pendente) {
    e->observar("canal de controle falhou: " + pendente.error().texto());
    co_return;
  }
  // Read only once the channel is up, when both descriptions have been exchanged.
  auto ctx = transport::ler_descricoes(*peer, viewer, kIdDoHost);
  if (!ctx) {
    e->observar("descrições falharam: " + ctx.error().texto());
    co_return;
  }
  e->vincular(*ctx);
  auto fonte = e->fonte();
  auth::ContextoHandshake contexto = *ctx;
  auto canal = co_await std::move(*pendente).autenticar(PapelDoPeer::Answerer, std::move(fonte), std::move(contexto));
  if (!canal) {
    e->observar("autenticação falhou: " + canal.error().texto());
    co_return;
  }
  co_await ecoar(e, **canal);
}

// Each round gets its own channel, so payloads still queued for the previous set-up are not
// delivered to the new one.
void nova_rodada(const std::shared_ptr<Estado>& e, const net::any_io_executor& ex, proto::SessionId sessao,
                 proto::PeerId viewer) {
  auto canal = criar_canal<proto::RelayPayload>(ex);
  e->payloads = std::move(canal.first);
  e->rodada = Tarefa::iniciar(ex, rodada(e, sessao, viewer, std::move(canal.second)), "rodada do host");
}

// Ends when the signalling drops or its receiver closes. `SessionClosed` is only noted and leaves
// the running round alone.
net::awaitable<void> laco(std::shared_ptr<Estado> e, transport::ReceptorDeSinalizacao eventos) {
  auto ex = co_await net::this_coro::executor;
  for (;;) {
    auto evento = co_await eventos.receber();
    if (!evento) co_return;
    if (auto* p = std::get_if<ev::ConnectionRequest>(&*evento)) {
      e->observar("pedido transportes=" + std::to_string(p->transportes.size()));
      // The request has been observed by now, so a test can tell an unanswered request from one
      // that never came.
      if (e->roteiro.resposta == Resposta::Silencio) continue;
      const bool aceito = e->roteiro.resposta == Resposta::Aceitar;
      (void)e->sinalizacao->responder(p->session, aceito);
      if (aceito) nova_rodada(e, ex, p->session, p->from);
    } else if (auto* r = std::get_if<ev::Relay>(&*evento)) {
      if (std::holds_alternative<proto::RelayPayload::Offer>(r->payload.v)) e->observar("offer");
      if (std::holds_alternative<proto::RelayPayload::QuicDesistiu>(r->payload.v)) e->observar("quic_desistiu recebido");
      e->payloads.tentar_enviar(r->payload);
    } else if (auto* pr = std::get_if<ev::PeerResumed>(&*evento)) {
      e->observar("peer_resumed");
      // No answer is sent here: a resumed session goes directly to a new round under the session
      // id in the event.
      nova_rodada(e, ex, pr->session, pr->outro);
    } else if (std::holds_alternative<ev::SessionClosed>(*evento)) {
      e->observar("sessão encerrada");
    } else if (std::holds_alternative<ev::Disconnected>(*evento)) {
      e->observar("sinalização caiu");
      co_return;
    }
  }
}

}  // namespace

// The state is created only after the signalling opens, so a false result leaves `estado_` null,
// which the other methods check for.
net::awaitable<bool> HostRoteirizado::iniciar(const net::any_io_executor& ex, const RoteiroDoHost& roteiro) {
  auto r = co_await transport::abrir_sinalizacao(kIdDoHost, roteiro.url, std::nullopt, std::nullopt);
  if (!r) co_return false;
  estado_ = std::make_shared<Estado>();
  estado_->roteiro = roteiro;
  auto obs = criar_canal<std::string>(ex);
  estado_->observacoes = std::move(obs.first);
  observacoes_ = std::move(obs.second);
  // Must be filled before the loop starts, because the loop and its rounds dereference it
  // unchecked.
  estado_->sinalizacao.emplace(std::move(r->first));
  laco_ = Tarefa::iniciar(ex, laco(estado_, std::move(r->second)), "host roteirizado");
  co_return true;
}

HostRoteirizado::~HostRoteirizado() {
  laco_.cancelar();
  // The round holds the state; dropping it here breaks that cycle.
  if (estado_) estado_->rodada = Tarefa{};
}

// The deadline is fixed once, so unrelated observations do not extend it. Matching is by
// substring: "eco" is also met by "eco falhou". What is read is consumed, so a text passed over in
// an earlier wait is found with `vistas`, not here.
net::awaitable<bool> HostRoteirizado::esperar(std::string_view trecho, std::chrono::steady_clock::duration espera) {
  const auto prazo = std::chrono::steady_clock::now() + espera;
  for (;;) {
    auto o = co_await observacoes_.receber_ate(prazo);
    if (!o) co_return false;
    lidas_.push_back(*o);
    if (o->find(trecho) != std::string::npos) co_return true;
  }
}

// Counts observations, not occurrences: with "eco", "eco falhou" and "offer" read, "eco" gives 2.
std::size_t HostRoteirizado::vistas(std::string_view trecho) const {
  std::size_t n = 0;
  for (const auto& o : lidas_) n += o.find(trecho) != std::string::npos;
  return n;
}

bool HostRoteirizado::derrubar_transporte() {
  if (!estado_) return false;
  std::optional<transport::ConexaoQuic> c;
  {
    std::lock_guard g(estado_->mutex);
    // Taking the connection out makes a second call return false until another round stores one,
    // and lets the close happen outside the lock.
    c = std::exchange(estado_->conexao_quic, std::nullopt);
  }
  if (!c) return false;
  c->fechar(1, "derrubada pelo teste");
  return true;
}

std::vector<VinculoDoHost> HostRoteirizado::vinculos() const {
  if (!estado_) return {};
  std::lock_guard g(estado_->mutex);
  return estado_->vinculos;
}

}  // namespace qor::viewer::teste

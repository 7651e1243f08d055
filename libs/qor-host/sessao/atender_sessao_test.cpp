// The host session end to end: qorbridge-servidor as a child on loopback, a
// private Xvfb at 1280×720 as the host's screen, the host's request answered
// and its parameters built as the hosting code does, and a viewer scripted
// from the transport's own pieces.
#include "qor-host/sessao/atender_sessao.hpp"

#include <cstdlib>
#include <future>
#include <thread>
#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "qor-base/tarefa.hpp"
#include "qor-control/controle.hpp"
#include "qor-host/captura/telas.hpp"
#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-host/testes/ponteiro_do_x.hpp"
#include "qor-host/testes/relogio_de_teste.hpp"
#include "qor-signal/testes/processo_do_servidor.hpp"
#include "qor-transport/midia/midia_quic_conexao_quic.hpp"
#include "qor-transport/midia/midia_quic_recepcao.hpp"
#include "qor-transport/quic/canal_quic_autenticado.hpp"
#include "qor-transport/webrtc/peer_tracks.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"
#include "qor-video/decodificador/decodificador_h264.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::host {
namespace {

namespace net = boost::asio;
namespace ev = transport::evento;
using namespace std::chrono_literals;
using control::Controle;
using signal::testes::ProcessoDoServidor;
using transport::PapelDoPeer;

const proto::PeerId kHost = *proto::PeerId::novo(111222333);
const proto::PeerId kViewer = *proto::PeerId::novo(444555666);
constexpr auto kEspera = 30s;

net::awaitable<void> dormir_de_verdade(std::chrono::milliseconds d) {
  net::steady_timer t(co_await net::this_coro::executor, d);
  co_await t.async_wait(net::use_awaitable);
}

// The signalling events of one side, split: relay payloads into their own
// channel, every other event into another.
net::awaitable<void> separar(transport::ReceptorDeSinalizacao eventos, Remetente<proto::RelayPayload> relays,
                             Remetente<transport::EventoDeSinalizacao> outros) {
  while (auto e = co_await eventos.receber()) {
    if (auto* r = std::get_if<ev::Relay>(&*e)) {
      relays.tentar_enviar(r->payload);
      continue;
    }
    outros.tentar_enviar(std::move(*e));
  }
}

struct Lado {
  std::optional<transport::Sinalizacao> sinalizacao;
  std::optional<Receptor<proto::RelayPayload>> relays;
  std::optional<Receptor<transport::EventoDeSinalizacao>> outros;
  Tarefa separador;
};

net::awaitable<bool> registrar(Lado& lado, proto::PeerId id, const std::string& url) {
  auto r = co_await transport::abrir_sinalizacao(id, url, std::nullopt, std::nullopt);
  if (!r) co_return false;
  auto ex = co_await net::this_coro::executor;
  auto relays = criar_canal<proto::RelayPayload>(ex);
  auto outros = criar_canal<transport::EventoDeSinalizacao>(ex);
  lado.sinalizacao.emplace(std::move(r->first));
  lado.relays.emplace(std::move(relays.second));
  lado.outros.emplace(std::move(outros.second));
  lado.separador = Tarefa::iniciar(ex, separar(std::move(r->second), std::move(relays.first), std::move(outros.first)),
                                   "separador");
  co_return true;
}

struct Cenario {
  std::string senha_do_viewer = "cavalo-bateria";
  bool tentar_quic = true;
};

net::awaitable<void> bombear_viewer(std::shared_ptr<transport::PeerWebRtc> peer, Receptor<proto::RelayPayload> relays) {
  while (auto p = co_await relays.receber()) {
    auto r = co_await transport::tratar_sinal_webrtc(*peer, *p);
    (void)r;
  }
}

// Every control message the viewer gets, decoded, on a channel the test
// reads with deadlines; nothing once the channel ends. The reader shares the
// channel: its cancellation may be served after the test is done with it.
net::awaitable<void> ler_do_host(std::shared_ptr<transport::CanalDeControle> canal,
                                 Remetente<std::optional<Controle>> saida) {
  for (;;) {
    auto m = co_await canal->receber();
    if (!m) {
      saida.tentar_enviar(std::nullopt);
      co_return;
    }
    auto c = Controle::decodificar(std::span<const std::uint8_t>(*m));
    if (c) saida.tentar_enviar(std::move(*c));
  }
}

struct Observado {
  std::optional<std::string> erro_do_viewer;  // its authentication's failure
  std::vector<Controle> mensagens;
  bool canal_encerrou = false;
  bool servidor_encerrou = false;  // the viewer got session_closed
  std::optional<std::pair<int, int>> ponteiro;
  std::size_t quadros = 0;
  bool primeiro_chave = false;
  std::size_t imagens = 0;
  std::optional<std::expected<void, ErroDoHost>> fim;
  std::vector<std::string> trilha;
  int avancos = 0;
};

const char* nome_da_acao(const session::AcaoAuditada& a) {
  static const char* nomes[] = {"conexao_solicitada", "conexao_recusada", "autenticado",  "autenticacao_falhou",
                                "visualizou",         "controlou",        "transferiu_arquivo", "clipboard",
                                "transferencia_cancelada", "desconectado", "origem_bloqueada"};
  return nomes[a.v.index()];
}

net::awaitable<void> rodar_host(ParametrosDaSessao p, transport::Sinalizacao s, Receptor<proto::RelayPayload> relays,
                                const AmbienteDaSessao& a, std::shared_ptr<std::optional<std::expected<void, ErroDoHost>>> fim) {
  auto r = co_await atender_sessao(std::move(p), std::move(s), std::move(relays), a);
  fim->emplace(std::move(r));
}

net::awaitable<Observado> sessao_de_ponta_a_ponta(std::string url, std::string display, Cenario cenario,
                                                   teste::RelogioDeTeste& relogio) {
  Observado o;
  auto ex = co_await net::this_coro::executor;
  const auto prazo = [] { return std::chrono::steady_clock::now() + kEspera; };
  Lado host, viewer;
  const bool h = co_await registrar(host, kHost, url);
  const bool v = co_await registrar(viewer, kViewer, url);
  EXPECT_TRUE(h && v);
  if (!h || !v) co_return o;
  (void)viewer.sinalizacao->pedir_conexao(kHost, {proto::CodecKind::H264});

  // The host accepts and starts the session as the hosting code would.
  std::optional<ev::ConnectionRequest> pedido;
  while (!pedido) {
    auto e = co_await host.outros->receber_ate(prazo());
    if (!e) break;
    if (auto* p = std::get_if<ev::ConnectionRequest>(&*e)) pedido = *p;
  }
  EXPECT_TRUE(pedido.has_value());
  if (!pedido) co_return o;
  const auto tela = geometria_da_tela_capturada();
  EXPECT_TRUE(tela.has_value());
  if (!tela) co_return o;
  ParametrosDaSessao p{.segredo = auth::FonteDoSegredo::senha(proto::SessionPassword::from_user_input("cavalo-bateria"))};
  p.tela = *tela;
  p.codecs = pedido->codecs;
  p.trilha = std::make_shared<TrilhaCompartilhada>(session::TrilhaAuditoria::em_memoria(64));
  p.id_da_sessao = pedido->session.valor;
  p.meu_id = kHost;
  p.viewer = pedido->from;
  p.fps = 30;
  p.bitrate = 2000;
  p.bitrate_maximo = 5000;
  const bool lista_quic = std::find(pedido->transportes.begin(), pedido->transportes.end(),
                                    proto::TransportKind::Quic) != pedido->transportes.end();
  p.tentar_quic = cenario.tentar_quic && host.sinalizacao->rendezvous && lista_quic;
  auto trilha = p.trilha;
  AmbienteDaSessao ambiente;
  ambiente.relogio = &relogio;
  ambiente.quic.aceitar_loopback = true;
  ambiente.enderecos_locais = {"127.0.0.1"};
  (void)host.sinalizacao->responder(pedido->session, true);
  auto fim = std::make_shared<std::optional<std::expected<void, ErroDoHost>>>();
  Receptor<proto::RelayPayload> relays_do_host = std::move(*host.relays);
  Tarefa tarefa_do_host = Tarefa::iniciar(
      ex, rodar_host(std::move(p), *host.sinalizacao, std::move(relays_do_host), ambiente, fim), "sessão do host");

  // The viewer: QUIC when the host tries it, else WebRTC; side A of the exchange.
  const auto fonte = auth::FonteDoSegredo::senha(proto::SessionPassword::from_user_input(cenario.senha_do_viewer));
  std::shared_ptr<transport::CanalDeControle> canal;
  std::optional<Receptor<transport::QuadroRecebido>> video;
  std::optional<transport::ConexaoQuicEstabelecida> quic;
  std::shared_ptr<transport::PeerWebRtc> peer;
  Tarefa bomba;
  const proto::SessionId sessao = pedido->session;
  if (cenario.tentar_quic) {
    transport::PedidoDeConexaoQuic pq;
    pq.rendezvous = viewer.sinalizacao->rendezvous;
    pq.rendezvous_v6 = viewer.sinalizacao->rendezvous_v6;
    pq.relay = viewer.sinalizacao->relay;
    pq.sessao = sessao;
    transport::AjustesDaConexaoQuic aq;
    aq.aceitar_loopback = true;
    transport::SinalizacaoPorHandle<transport::Sinalizacao> para_o_quic(*viewer.sinalizacao);
    auto q = co_await transport::conectar_quic(pq, para_o_quic, *viewer.relays, aq);
    EXPECT_TRUE(q.has_value()) << q.error().texto();
    if (!q) co_return o;
    quic.emplace(std::move(*q));
    auto stream = co_await quic->conexao.abrir_bidi();
    EXPECT_TRUE(stream.has_value());
    if (!stream) co_return o;
    auto ctx = transport::identidades_do_canal_quic(quic->conexao, quic->fingerprint, PapelDoPeer::Offerer,
                                                    sessao.valor, kViewer, kHost);
    EXPECT_TRUE(ctx.has_value());
    if (!ctx) co_return o;
    video.emplace(transport::abrir_recepcao_quic(transport::conexao_de_midia(quic->conexao, ex), 4, 8).video);
    auto f = auth::FonteDoSegredo::senha(proto::SessionPassword::from_user_input(cenario.senha_do_viewer));
    auth::ContextoHandshake contexto = *ctx;
    auto c = co_await transport::autenticar_canal_quic(std::move(*stream), PapelDoPeer::Offerer, std::move(f),
                                                       std::move(contexto));
    if (c) canal = std::move(*c);
    else o.erro_do_viewer = c.error().texto();
  } else {
    auto criado = transport::criar_peer(ex, *viewer.sinalizacao, viewer.sinalizacao->ice_servers, sessao.valor,
                                        PapelDoPeer::Offerer, {"127.0.0.1"});
    EXPECT_TRUE(criado.has_value());
    if (!criado) co_return o;
    peer = std::move(*criado);
    auto tracks = transport::receber_tracks(*peer, 4, 8);
    EXPECT_TRUE(tracks.has_value());
    if (!tracks) co_return o;
    video.emplace(std::move(tracks->video));
    Receptor<proto::RelayPayload> relays_do_viewer = std::move(*viewer.relays);
    bomba = Tarefa::iniciar(ex, bombear_viewer(peer, std::move(relays_do_viewer)), "bomba do viewer");
    auto oferta = co_await transport::enviar_offer(*peer, false);
    EXPECT_TRUE(oferta.has_value());
    auto pendente = co_await transport::aguardar_canal_de_controle(*peer);
    EXPECT_TRUE(pendente.has_value());
    if (!pendente) co_return o;
    auto ctx = transport::ler_descricoes(*peer, kViewer, kHost);
    EXPECT_TRUE(ctx.has_value());
    if (!ctx) co_return o;
    auto f = auth::FonteDoSegredo::senha(proto::SessionPassword::from_user_input(cenario.senha_do_viewer));
    auth::ContextoHandshake contexto = *ctx;
    auto c = co_await std::move(*pendente).autenticar(PapelDoPeer::Offerer, std::move(f), std::move(contexto));
    if (c) canal = std::move(*c);
    else o.erro_do_viewer = c.error().texto();
  }

  if (canal) {
    auto mensagens = criar_canal<std::optional<Controle>>(ex);
    Tarefa leitor = Tarefa::iniciar(ex, ler_do_host(canal, std::move(mensagens.first)), "leitor do viewer");
    // The opening messages, then a pointer move that the host must apply.
    while (o.mensagens.size() < 2) {
      auto m = co_await mensagens.second.receber_ate(prazo());
      if (!m || !*m) break;
      o.mensagens.push_back(std::move(**m));
    }
    const Controle mover{Controle::Entrada{proto::InputEvent{proto::InputEvent::MouseMove{321, 123}}}};
    auto texto = *mover.codificar();
    auto enviado = co_await canal->enviar(std::vector<std::uint8_t>(texto.begin(), texto.end()));
    EXPECT_TRUE(enviado.has_value());
    // As a viewer does once it is ready to decode.
    const Controle keyframe{Controle::PedirKeyframe{}};
    auto pedido_de_chave = *keyframe.codificar();
    auto pedido_enviado = co_await canal->enviar(std::vector<std::uint8_t>(pedido_de_chave.begin(), pedido_de_chave.end()));
    EXPECT_TRUE(pedido_enviado.has_value());
    // The host's cursor reports show the move arrive.
    for (bool visto = false; !visto;) {
      auto m = co_await mensagens.second.receber_ate(prazo());
      if (!m || !*m) break;
      if (auto* c = std::get_if<Controle::Cursor>(&(**m).v)) visto = c->x == 321 && c->y == 123;
    }
    o.ponteiro = teste::posicao_do_ponteiro(display);
    // Frames, decoded.
    auto decodificador = video::DecodificadorH264::novo(1280, 720);
    EXPECT_TRUE(decodificador.has_value());
    while (decodificador && o.imagens == 0) {
      auto q = co_await video->receber_ate(prazo());
      if (!q) break;
      if (o.quadros++ == 0) o.primeiro_chave = q->chave;
      auto imagens = (*decodificador)->decodificar(q->dados.span());
      if (imagens) o.imagens += imagens->size();
    }
    // The session clock jumps 90 s: the silence ends the session.
    while (!*fim && o.avancos < 20) {
      relogio.avancar();
      ++o.avancos;
      const auto ate = std::chrono::steady_clock::now() + 2s;
      while (!*fim && std::chrono::steady_clock::now() < ate) co_await dormir_de_verdade(20ms);
    }
    // Over QUIC the host closes the connection; over WebRTC the viewer learns
    // the end from the server.
    for (bool fim_visto = false; cenario.tentar_quic && !fim_visto;) {
      auto m = co_await mensagens.second.receber_ate(prazo());
      if (!m) break;
      fim_visto = o.canal_encerrou = !*m;
    }
    for (bool fim_visto = false; !fim_visto;) {
      auto e = co_await viewer.outros->receber_ate(prazo());
      if (!e) break;
      fim_visto = o.servidor_encerrou = std::holds_alternative<ev::SessionClosed>(*e);
    }
  }
  // Wrong password: the host's task ends by itself.
  const auto ate = std::chrono::steady_clock::now() + kEspera;
  while (!*fim && std::chrono::steady_clock::now() < ate) co_await dormir_de_verdade(20ms);
  o.fim = *fim;
  {
    std::lock_guard g(trilha->mutex);
    for (const auto& e : trilha->trilha.eventos()) o.trilha.push_back(nome_da_acao(e.acao));
  }
  co_return o;
}

class Bancada {
 public:
  // The session reaches this machine's display through DISPLAY, as the
  // program does; the test's own value comes back at the end.
  Bancada() {
    if (const char* d = std::getenv("DISPLAY")) display_antes_ = d;
    auto x = x11::teste::Xvfb::iniciar_com_tela("1280x720x24");
    if (!x) return;
    xvfb_.emplace(std::move(*x));
    ::setenv("DISPLAY", xvfb_->nome().c_str(), 1);
  }
  ~Bancada() {
    if (display_antes_)
      ::setenv("DISPLAY", display_antes_->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }
  Bancada(const Bancada&) = delete;
  Bancada& operator=(const Bancada&) = delete;
  bool pronta() const { return xvfb_ && !servidor_.linha.empty(); }

  // On a runtime of two threads, as the program runs its sessions.
  Observado rodar(Cenario cenario) {
    net::io_context io;
    auto guarda = net::make_work_guard(io);
    std::vector<std::thread> fios;
    for (int i = 0; i < 2; ++i) fios.emplace_back([&io] { io.run(); });
    teste::RelogioDeTeste relogio(io.get_executor());
    // Named: g++ 12 destroys a temporary handed to a coroutine twice.
    std::string url = servidor_.campo("escutando ");
    std::string display = xvfb_->nome();
    auto futuro = net::co_spawn(io, sessao_de_ponta_a_ponta(url, display, cenario, relogio), net::use_future);
    const bool pronto = futuro.wait_for(120s) == std::future_status::ready;
    guarda.reset();
    io.stop();
    for (auto& f : fios) f.join();
    EXPECT_TRUE(pronto) << "a sessão de ponta a ponta não terminou a tempo";
    return pronto ? futuro.get() : Observado{};
  }

 private:
  std::optional<std::string> display_antes_;
  std::optional<x11::teste::Xvfb> xvfb_;
  ProcessoDoServidor servidor_;
};

TEST(AtenderSessao, PorQuicAbreATelaAplicaAEntradaMandaQuadrosEEncerraNoSilencio) {
  teste::LinhasDeLog log;
  Bancada b;
  ASSERT_TRUE(b.pronta());
  auto o = b.rodar({});
  ASSERT_FALSE(o.erro_do_viewer) << *o.erro_do_viewer;
  ASSERT_EQ(o.mensagens.size(), 2u);
  EXPECT_EQ(o.mensagens[0], (Controle{Controle::Tela{1280, 720, 0, 0, std::get<Controle::Tela>(o.mensagens[0].v).nome}}));
  EXPECT_TRUE(std::holds_alternative<Controle::TelasDisponiveis>(o.mensagens[1].v));
  EXPECT_EQ(log.com("INFO qor_host::sessao: sem ajudante; captura e injeção locais motivo=\"o ajudante privilegiado "
                    "não está instalado nesta máquina\"")
                .size(),
            1u);
  EXPECT_EQ(o.ponteiro, (std::pair{321, 123}));
  EXPECT_GT(o.quadros, 0u);
  EXPECT_TRUE(o.primeiro_chave);
  EXPECT_GT(o.imagens, 0u);
  ASSERT_TRUE(o.fim.has_value());
  EXPECT_TRUE(o.fim->has_value()) << o.fim->error().texto();
  EXPECT_EQ(log.com("encerrando: nenhum sinal do outro lado").size(), 1u);
  EXPECT_EQ(log.com("segundos=90").size(), 1u);
  EXPECT_TRUE(o.canal_encerrou);
  EXPECT_TRUE(o.servidor_encerrou);
  EXPECT_EQ(o.trilha, (std::vector<std::string>{"autenticado", "visualizou", "controlou", "desconectado"}));
  EXPECT_EQ(log.com("sessão QUIC autenticada").size(), 1u);
}

TEST(AtenderSessao, SenhaErradaPorQuicAuditaUmaVezENaoTentaWebRtc) {
  teste::LinhasDeLog log;
  Bancada b;
  ASSERT_TRUE(b.pronta());
  auto o = b.rodar({.senha_do_viewer = "outra-senha"});
  ASSERT_TRUE(o.erro_do_viewer.has_value());
  ASSERT_TRUE(o.fim.has_value());
  ASSERT_FALSE(o.fim->has_value());
  EXPECT_EQ(o.fim->error().texto(), "erro de transporte: senha incorreta ou canal adulterado");
  EXPECT_EQ(o.trilha, std::vector<std::string>{"autenticacao_falhou"});
  EXPECT_TRUE(log.com("caindo para WebRTC").empty());
  EXPECT_TRUE(log.com("track de vídeo adicionada").empty());
}

TEST(AtenderSessao, SemQuicASessaoCorrePeloWebRtc) {
  teste::LinhasDeLog log;
  Bancada b;
  ASSERT_TRUE(b.pronta());
  auto o = b.rodar({.tentar_quic = false});
  ASSERT_FALSE(o.erro_do_viewer) << *o.erro_do_viewer;
  ASSERT_EQ(o.mensagens.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Controle::Tela>(o.mensagens[0].v));
  EXPECT_GT(o.quadros, 0u);
  EXPECT_GT(o.imagens, 0u);
  EXPECT_EQ(log.com("INFO qor_transport::video: track de vídeo adicionada codec=\"video/H264\"").size(), 1u);
  EXPECT_EQ(log.com("sessão autenticada viewer=\"444 555 666\"").size(), 1u);
  EXPECT_TRUE(o.servidor_encerrou);
  ASSERT_TRUE(o.fim.has_value());
  EXPECT_TRUE(o.fim->has_value()) << o.fim->error().texto();
}

}  // namespace
}  // namespace qor::host

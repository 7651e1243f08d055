#include "qor-viewer/conexao/tarefas_de_sinalizacao.hpp"

#include <gtest/gtest.h>

#include "qor-base/testes/exigir.hpp"
#include "qor-viewer/testes/laco.hpp"
#include "qor-viewer/testes/log_em_canal.hpp"
#include "qor-viewer/testes/sinalizacao_sem_servidor.hpp"

namespace qor::viewer {
namespace {

namespace net = boost::asio;
namespace ev = transport::evento;
using namespace std::chrono_literals;
using transport::EventoDeSinalizacao;

const proto::SessionId kSessao{7};

ev::Relay relay(proto::RelayPayload p) { return ev::Relay{kSessao, std::move(p)}; }
const proto::RelayPayload kCandidato{proto::RelayPayload::IceCandidate{"candidate:1 1 UDP 1 127.0.0.1 9 typ host", "0", 0}};
const proto::RelayPayload kPunch{proto::RelayPayload::PunchNow{1}};
const proto::RelayPayload kEndpoint{proto::RelayPayload::QuicEndpoint{}};
const proto::RelayPayload kDesisto{proto::RelayPayload::QuicDesistiu{}};
const proto::RelayPayload kOffer{proto::RelayPayload::Offer{"v=0"}};

TEST(Separador, PayloadsDeQuicSoNoCanalDePayloadsEORestoNoDeEventos) {
  struct Caso {
    const char* nome;
    EventoDeSinalizacao evento;
    bool no_de_payloads;
    bool no_de_eventos;
  } casos[] = {
      {"punch_now", relay(kPunch), true, false},
      {"quic_endpoint", relay(kEndpoint), true, false},
      {"quic_desistiu", relay(kDesisto), true, false},
      {"ice_candidate", relay(kCandidato), true, true},
      {"offer", relay(kOffer), true, true},
      {"session_closed", ev::SessionClosed{kSessao, proto::CloseReason::PeerGone}, false, true},
  };
  teste::Laco laco;
  laco.executar([&]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    for (const auto& c : casos) {
      auto stream = criar_canal<EventoDeSinalizacao>(ex);
      auto saidas = iniciar_separador(ex, std::move(stream.second));
      stream.first.tentar_enviar(c.evento);
      // The end of the stream ends both channels, so each read below ends.
      stream.first = Remetente<EventoDeSinalizacao>{};
      const auto prazo = std::chrono::steady_clock::now() + 10s;
      auto payload = co_await saidas.payloads.receber_ate(prazo);
      auto evento = co_await saidas.eventos.receber_ate(prazo);
      EXPECT_EQ(payload.has_value(), c.no_de_payloads) << c.nome;
      EXPECT_EQ(evento.has_value(), c.no_de_eventos) << c.nome;
      if (payload) {
        const auto* r = std::get_if<ev::Relay>(&c.evento);
        EXPECT_TRUE(r && *payload == r->payload) << c.nome;
      }
    }
  });
}

TEST(Separador, ComOsDoisReceptoresFechadosSegueDrenandoAteOFim) {
  teste::Laco laco;
  laco.executar([&]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    auto stream = criar_canal<EventoDeSinalizacao>(ex, LimiteDeCanal{.mensagens = 2});
    auto saidas = iniciar_separador(ex, std::move(stream.second));
    saidas.payloads.fechar();
    saidas.eventos.fechar();
    // A bounded stream of two: a hundred events only pass if somebody keeps
    // taking them.
    for (int i = 0; i < 100; ++i) {
      EventoDeSinalizacao e{relay(kCandidato)};
      bool entregue = co_await stream.first.enviar(std::move(e));
      QOR_CO_EXIGIR(entregue);
    }
  });
}

// A real peer connection on loopback, whose signalling handle goes nowhere.
struct PeerSemServidor {
  Receptor<proto::ClientMessage> comandos;
  std::shared_ptr<transport::PeerWebRtc> peer;
};

PeerSemServidor peer_sem_servidor(const net::any_io_executor& ex) {
  auto sinalizacao = teste::sinalizacao_sem_servidor(ex);
  transport::Sinalizacao s = std::move(sinalizacao.first);
  auto p = transport::criar_peer(ex, s, {}, kSessao.valor, transport::PapelDoPeer::Offerer, {"127.0.0.1"});
  EXPECT_TRUE(p) << p.error().texto();
  return {std::move(sinalizacao.second), p ? std::move(*p) : nullptr};
}

TEST(Vigia, TerminaNaQuedaOuNoFimDaSessaoEPassaOsRelaysAntes) {
  struct Caso {
    const char* nome;
    std::vector<EventoDeSinalizacao> eventos;
    const char* linha_final;  // nullptr: ends with no line
  } casos[] = {
      {"queda", {relay(kCandidato), ev::Disconnected{}, relay(kCandidato)},
       "sinalização caiu; a sessão direta continua, mas ICE novo não passa"},
      {"sessão encerrada",
       {ev::Presenca{}, ev::SessionClosed{proto::SessionId{99}, proto::CloseReason::Requested}, relay(kCandidato)},
       "o host encerrou a sessão"},
      // Straight over WebRTC a QUIC relay still reaches the handler, which ignores it.
      {"fim do stream", {relay(kEndpoint), relay(kPunch)}, nullptr},
  };
  teste::Laco laco;
  for (const auto& c : casos) {
    teste::LogEmCanal log(laco.executor(), "warn,qor_viewer=debug");
    laco.executar([&]() -> net::awaitable<void> {
      auto ex = co_await net::this_coro::executor;
      auto p = peer_sem_servidor(ex);
      QOR_CO_EXIGIR(p.peer);
      auto stream = criar_canal<EventoDeSinalizacao>(ex);
      for (const auto& e : c.eventos) stream.first.tentar_enviar(e);
      if (!c.linha_final) stream.first = Remetente<EventoDeSinalizacao>{};
      co_await vigiar_sinalizacao_webrtc(p.peer, std::move(stream.second));
      // The watcher let go of its stream: nothing more reaches the peer.
      if (c.linha_final) {
        EXPECT_EQ(stream.first.tentar_enviar(relay(kCandidato)), ResultadoDoEnvio::Fechado) << c.nome;
      }
    });
    EXPECT_EQ(log.com("falha ao processar SDP/ICE do host"), 0u) << c.nome;
    if (c.linha_final) {
      EXPECT_EQ(log.com(c.linha_final), 1u) << c.nome;
    }
    if (std::string_view(c.nome) == "sessão encerrada") {
      EXPECT_EQ(log.com("evento de sinalização ignorado"), 1u);
      EXPECT_EQ(log.com("reason=Requested"), 1u);
    }
    if (!c.linha_final) {
      EXPECT_EQ(log.com("sinalização caiu"), 0u);
      EXPECT_EQ(log.com("o host encerrou a sessão"), 0u);
    }
  }
}

}  // namespace
}  // namespace qor::viewer

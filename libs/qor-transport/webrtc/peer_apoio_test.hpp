#pragma once
// A signalling double for the WebRTC peer tests: two records in one process
// that reach each other through their `Sinalizacao` handles.
#include <atomic>
#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

#include "qor-transport/webrtc/peer_webrtc.hpp"
#include "qor-transport/webrtc/webrtc_apoio_test.hpp"

namespace qor::transport::teste {

namespace asio = boost::asio;

constexpr std::uint64_t kSessao = 7;

inline proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }

// Stands in for the signalling server: what one side relays reaches the
// other side's signalling handler, one payload after the other. An offer or
// an answer is held back until a candidate has gone ahead of it, so the
// other side always meets candidates before its remote description.
struct SinalizacaoDupla {
  explicit SinalizacaoDupla(asio::any_io_executor ex) : ex(ex) {}
  asio::any_io_executor ex;
  std::shared_ptr<std::atomic<int>> candidatos_antecipados = std::make_shared<std::atomic<int>>(0);

  Sinalizacao lado(Receptor<proto::ClientMessage>& comandos) {
    auto [tx, rx] = criar_canal<proto::ClientMessage>(ex);
    comandos = std::move(rx);
    proto::ServerMessage::Welcome w;
    return Sinalizacao(w, Sinalizacao::Canal{std::move(tx), std::make_shared<TokensDeRelay>(),
                                             std::make_shared<TokensDeRetomada>(),
                                             std::make_shared<std::atomic<bool>>(false), false});
  }

  // Runs until the sending side is gone.
  void bombear(Receptor<proto::ClientMessage> comandos, std::weak_ptr<PeerWebRtc> alvo) {
    asio::co_spawn(
        ex,
        [contagem = candidatos_antecipados, comandos = std::move(comandos), alvo]() mutable -> asio::awaitable<void> {
          std::vector<proto::RelayPayload> retidas;
          bool candidato_passou = false;
          for (;;) {
            auto m = co_await comandos.receber();
            if (!m) break;
            auto* r = std::get_if<proto::ClientMessage::Relay>(&m->v);
            if (!r) continue;
            auto p = proto::relay_de_valor(r->payload);
            EXPECT_TRUE(p);
            EXPECT_EQ(r->session.valor, kSessao);
            bool eh_candidato = std::holds_alternative<proto::RelayPayload::IceCandidate>(p->v);
            std::vector<proto::RelayPayload> agora;
            if (!eh_candidato && !candidato_passou) {
              retidas.push_back(std::move(*p));
              continue;
            }
            agora.push_back(std::move(*p));
            if (eh_candidato && !candidato_passou) {
              candidato_passou = true;
              for (auto& x : retidas) agora.push_back(std::move(x));
              retidas.clear();
              ++*contagem;
            }
            for (auto& x : agora) {
              auto peer = alvo.lock();
              if (!peer) co_return;
              auto res = co_await tratar_sinal_webrtc(*peer, x);
              EXPECT_TRUE(res) << res.error().texto();
            }
          }
        },
        asio::detached);
  }
};

struct Par {
  std::shared_ptr<PeerWebRtc> viewer, host;
};

inline Par montar_par(teste::Laco& laco, SinalizacaoDupla& dupla) {
  Receptor<proto::ClientMessage> cmd_viewer, cmd_host;
  auto s_viewer = dupla.lado(cmd_viewer);
  auto s_host = dupla.lado(cmd_host);
  auto viewer = criar_peer(laco.executor(), s_viewer, {}, kSessao, PapelDoPeer::Offerer, {"127.0.0.1"});
  auto host = criar_peer(laco.executor(), s_host, {proto::IceServer{{"stun:127.0.0.1:9"}, {}, {}}}, kSessao,
                         PapelDoPeer::Answerer, {"127.0.0.1"});
  EXPECT_TRUE(viewer && host);
  dupla.bombear(std::move(cmd_viewer), *host);
  dupla.bombear(std::move(cmd_host), *viewer);
  return {*viewer, *host};
}

inline auth::FonteDoSegredo segredo(std::uint8_t b) {
  std::array<std::uint8_t, 32> s{};
  s.fill(b);
  return auth::FonteDoSegredo::segredo(proto::SegredoPake(std::span<const std::uint8_t, 32>(s)));
}

}  // namespace qor::transport::teste

#include "qor-transport/webrtc/peer_tracks.hpp"

#include <gtest/gtest.h>

#include "qor-transport/webrtc/peer_apoio_test.hpp"
#include "qor-transport/webrtc/webrtc_audio.hpp"
#include "qor-transport/webrtc/webrtc_video.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(TracksWebRtc, QuadrosDoHostChegamInteirosEORelatorioDoViewerViraEventoDeRede) {
  auto quadros = teste::quadros_h264(12);
  ASSERT_TRUE(quadros.size() == 12 && quadros[0].chave && !quadros[1].chave);
  teste::Laco laco;
  teste::SinalizacaoDupla dupla(laco.executor());
  auto [viewer, host] = teste::montar_par(laco, dupla);

  auto vp8 = adicionar_track_de_video(*host, "video/VP8");
  ASSERT_FALSE(vp8);
  EXPECT_EQ(vp8.error().texto(), "erro do WebRTC: codec de vídeo não suportado nesta conexão: video/VP8");
  auto track_video = adicionar_track_de_video(*host, "video/H264");
  auto track_audio = adicionar_track_de_audio(*host);
  ASSERT_TRUE(track_video && track_audio);
  auto [tx_eventos, rx_eventos] = criar_canal<EventoDeRede>(laco.executor(), {.mensagens = 8});
  asio::co_spawn(laco.executor(), drenar_rtcp_de_video(*track_video, std::move(tx_eventos)), asio::detached);
  asio::co_spawn(laco.executor(), drenar_rtcp_de_audio(*track_audio), asio::detached);
  auto recebidas = receber_tracks(*viewer, quadros.size(), 8);
  ASSERT_TRUE(recebidas);

  laco.executar([&, viewer = viewer]() -> asio::awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    EXPECT_TRUE(co_await enviar_offer(*viewer, false));
    EXPECT_TRUE(co_await aguardar_canal_de_controle(*viewer));

    // Through the senders: a delta frame before any keyframe is dropped, then
    // every frame arrives whole, the keyframe first.
    EnvioDeVideoWebRtc video(*track_video);
    EnvioDeAudioWebRtc audio(*track_audio);
    EXPECT_TRUE(co_await video.enviar_quadro(BytesCompartilhados(quadros[5].dados), false, 0ns));
    EXPECT_EQ(video.reenviar(1, std::vector<std::uint16_t>{0, 1}), 0u);
    std::vector<QuadroRecebido> vistos;
    for (std::size_t i = 0; i < quadros.size(); ++i) {
      EXPECT_TRUE(co_await video.enviar_quadro(BytesCompartilhados(quadros[i].dados), quadros[i].chave, 0ns));
      std::vector<std::uint8_t> opus(100 + i, static_cast<std::uint8_t>(i));
      EXPECT_TRUE(audio.enviar_audio(BytesCompartilhados(std::move(opus)), 0ns));
      co_await teste::pausa(ex, 20ms);
      while (auto q = recebidas->video.tentar_receber()) vistos.push_back(std::move(*q));
    }
    auto prazo = std::chrono::steady_clock::now() + 10s;
    while (vistos.size() < quadros.size()) {
      auto q = co_await recebidas->video.receber_ate(prazo);
      if (!q) break;
      vistos.push_back(std::move(*q));
    }
    // Every picture whole and in order, the keyframe first; start codes may
    // come back in their four-byte form.
    EXPECT_EQ(vistos.size(), quadros.size());
    for (std::size_t i = 0; i < std::min(vistos.size(), quadros.size()); ++i) {
      EXPECT_TRUE(vistos[i].h264);
      EXPECT_EQ(vistos[i].chave, i == 0) << i;
      EXPECT_EQ(teste::unidades_nal(vistos[i].dados.span()), teste::unidades_nal(quadros[i].dados)) << i;
    }
    // The audio receiver holds 8: the newest packets found it full.
    for (std::size_t i = 0; i < 8; ++i) {
      auto a = co_await recebidas->audio.receber_ate(prazo);
      EXPECT_TRUE(a);
      if (!a) co_return;
      EXPECT_EQ(a->dados.size(), 100 + i);
      EXPECT_EQ(a->dados.span()[0], i);
    }
    // The viewer's receiver reports come back through the host's drain as
    // loss readings (on its own RTCP schedule, a few seconds apart).
    bool relatorio = false;
    for (int i = 0; i < 200 && !relatorio; ++i) {
      auto e = co_await rx_eventos.receber_ate(std::chrono::steady_clock::now() + 100ms);
      if (auto* r = e ? std::get_if<evento_de_rede::Relatorio>(&*e) : nullptr) {
        relatorio = true;
        EXPECT_FALSE(r->banda);
        EXPECT_EQ(r->perda, 0.0f);
      }
      std::vector<std::uint8_t> opus(10, 1);
      (void)audio.enviar_audio(BytesCompartilhados(std::move(opus)), 0ns);
      (void)co_await video.enviar_quadro(BytesCompartilhados(quadros[1 + static_cast<std::size_t>(i) % 11].dados), false, 0ns);
    }
    EXPECT_TRUE(relatorio);
  });
}

}  // namespace
}  // namespace qor::transport

#include "qor-transport/webrtc/webrtc_conexao.hpp"

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "qor-transport/webrtc/webrtc_apoio_test.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(ConexaoWebRtc, DoisPeersNoLoopbackTrocamMensagensEQuadros) {
  teste::Laco laco;
  auto ex = laco.executor();
  teste::Retransmissor para_host, para_viewer;
  auto [tx_canal, rx_canal] = criar_canal<std::shared_ptr<CanalDeDadosWebRtc>>(ex);
  auto [tx_quadro, rx_quadro] = criar_canal<QuadroDaPilha>(ex);
  ConfiguracaoWebRtc cfg{.enderecos_locais = {"127.0.0.1"}};
  auto a = ConexaoWebRtc::criar(ex, cfg, {.ao_candidato_local = [&](CandidatoIce c) { para_host.candidato(std::move(c)); }});
  auto b = ConexaoWebRtc::criar(ex, cfg,
                                {.ao_candidato_local = [&](CandidatoIce c) { para_viewer.candidato(std::move(c)); },
                                 .ao_receber_canal = [tx = tx_canal](std::shared_ptr<CanalDeDadosWebRtc> c) mutable {
                                   tx.tentar_enviar(std::move(c));
                                 }});
  ASSERT_TRUE(a && b) << (a ? b.error() : a.error());
  auto& viewer = **a;
  auto& host = **b;
  auto dc = viewer.criar_canal_de_dados("qor-control");
  ASSERT_TRUE(dc);
  ASSERT_TRUE(viewer.receber_midia([tx = tx_quadro](QuadroDaPilha q) mutable { tx.tentar_enviar(std::move(q)); }));
  auto video = host.adicionar_track(TipoDeMidia::Video);
  auto audio = host.adicionar_track(TipoDeMidia::Audio);
  ASSERT_TRUE(video && audio);

  laco.executar([&]() -> asio::awaitable<void> {
    auto offer = co_await viewer.criar_offer();
    EXPECT_TRUE(offer) << offer.error();
    EXPECT_TRUE(co_await viewer.definir_descricao_local(TipoSdp::Offer, *offer));
    EXPECT_TRUE(co_await host.definir_descricao_remota(TipoSdp::Offer, *offer));
    auto answer = co_await host.criar_answer();
    EXPECT_TRUE(answer) << answer.error();
    EXPECT_TRUE(co_await host.definir_descricao_local(TipoSdp::Answer, *answer));
    EXPECT_TRUE(co_await viewer.definir_descricao_remota(TipoSdp::Answer, *answer));
    EXPECT_TRUE(viewer.descricao_remota());
    para_host.ligar(&host);
    para_viewer.ligar(&viewer);

    auto canal_host = co_await rx_canal.receber_ate(std::chrono::steady_clock::now() + 10s);
    EXPECT_TRUE(canal_host);
    if (!canal_host) co_return;
    EXPECT_EQ((*canal_host)->rotulo(), "qor-control");
    auto [tx_msg, rx_msg] = criar_canal<std::vector<std::uint8_t>>(ex);
    (*canal_host)->instalar({.ao_mensagem = [tx = tx_msg](std::vector<std::uint8_t> m) mutable { tx.tentar_enviar(std::move(m)); }});
    auto [tx_aberto, rx_aberto] = criar_canal<int>(ex);
    (*dc)->instalar({.ao_abrir = [tx = tx_aberto]() mutable { tx.tentar_enviar(1); }});
    if ((*dc)->estado_pronto() != "open") {
      EXPECT_TRUE(co_await rx_aberto.receber_ate(std::chrono::steady_clock::now() + 10s));
    }
    EXPECT_EQ((*dc)->estado_pronto(), "open");

    std::vector<std::uint8_t> grande(60000, 7);
    EXPECT_TRUE((*dc)->enviar(std::vector<std::uint8_t>{'o', 'l', 'a'}));
    EXPECT_TRUE((*dc)->enviar(grande));
    auto m1 = co_await rx_msg.receber_ate(std::chrono::steady_clock::now() + 10s);
    auto m2 = co_await rx_msg.receber_ate(std::chrono::steady_clock::now() + 10s);
    EXPECT_EQ(m1, (std::vector<std::uint8_t>{'o', 'l', 'a'}));
    EXPECT_EQ(m2, grande);

    // Media: every Opus packet and every H.264 access unit arrives whole.
    auto quadros = teste::quadros_h264(10);
    std::size_t vistos_video = 0, vistos_audio = 0;
    for (int rodada = 0; rodada < 200 && (vistos_video < 5 || vistos_audio < 5); ++rodada) {
      auto& q = quadros[static_cast<std::size_t>(rodada) % quadros.size()];
      EXPECT_TRUE((*video)->empurrar(q.dados, q.chave));
      std::vector<std::uint8_t> opus(120, static_cast<std::uint8_t>(rodada));
      EXPECT_TRUE((*audio)->empurrar(opus, true));
      while (auto r = rx_quadro.tentar_receber()) {
        if (r->tipo == TipoDeMidia::Audio) {
          ++vistos_audio;
          EXPECT_EQ(r->dados.size(), 120u);
        } else {
          ++vistos_video;
          EXPECT_GT(r->dados.size(), 4u);
        }
      }
      co_await teste::pausa(ex, 20ms);
    }
    EXPECT_GE(vistos_video, 5u);
    EXPECT_GE(vistos_audio, 5u);
  });
  para_host.ligar(nullptr);
  para_viewer.ligar(nullptr);
}

}  // namespace
}  // namespace qor::transport

/*
 * Checks the video handle without a real screen, and the choice of encoder. The helper form is
 * driven with hand-made channels on an io_context that the test advances itself, so the moment the
 * forwarders run is under its control. The other tests cover a handle that never had a source and
 * abrir_codificador, whose warnings are counted from the captured log.
 */
#include "qor-host/captura/fonte_de_video.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "qor-host/captura/abrir_codificador.hpp"
#include "qor-host/testes/linhas_de_log.hpp"

namespace qor::host {
namespace {

using namespace std::chrono_literals;

TEST(FonteDoAjudante, CadaOperacaoViraOPedidoDoAjudanteEOPingEmMilissegundosInteiros) {
  boost::asio::io_context io;
  // Read with tentar_receber below, so the steering calls can be checked before the io_context has
  // run at all.
  auto [pedidos_tx, pedidos_rx] = criar_canal_entre_threads<proto::Pedido>();
  auto [q_tx, q_rx] = criar_canal<QuadroDaCaptura>(io.get_executor(), {.mensagens = 4});
  auto [g_tx, g_rx] = criar_canal<proto::GeometriaDaTela>(io.get_executor(), {.mensagens = 4});
  auto [n_tx, n_rx] = criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = 2});
  // The session's ends: the forwarders started by do_ajudante move items from `g_rx` and `n_rx`
  // into these.
  auto [sg_tx, sg_rx] = criar_canal<proto::GeometriaDaTela>(io.get_executor(), {.mensagens = 4});
  auto [sn_tx, sn_rx] = criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = 2});
  auto fonte = FonteDeVideo::do_ajudante(
      io.get_executor(), std::move(pedidos_tx),
      VideoDoAjudante{.codec = proto::CodecKind::H264, .tela = {}, .quadros = std::move(q_rx),
                      .geometrias = std::move(g_rx), .nitidez = std::move(n_rx)},
      std::move(sg_tx), std::move(sn_tx));

  fonte.trocar_tela(7);
  fonte.pedir_keyframe();
  fonte.max_fps(24);
  fonte.max_bitrate(1500);
  // 5 s + 250 ms must arrive as 5250; the 999 µs of the next report is less than a whole
  // millisecond and arrives as 0.
  fonte.feedback({.perda = 0.25f, .rtt = 5s + 250ms, .banda_kbps = 900});
  fonte.feedback({.perda = 0.0f, .rtt = 999us, .banda_kbps = std::nullopt});
  std::vector<proto::Pedido> vistos;
  while (auto p = pedidos_rx.tentar_receber()) vistos.push_back(std::move(*p));
  EXPECT_EQ(vistos, (std::vector<proto::Pedido>{
                        {proto::Pedido::TrocarTela{7}},
                        {proto::Pedido::PedirKeyframe{}},
                        {proto::Pedido::MaxFps{24}},
                        {proto::Pedido::MaxBitrate{1500}},
                        {proto::Pedido::Feedback{.perda = 0.25f, .rtt_ms = 5250, .banda_kbps = 900}},
                        {proto::Pedido::Feedback{.perda = 0.0f, .rtt_ms = 0, .banda_kbps = std::nullopt}},
                    }));

  // The helper's frames come out of the handle; its geometry reaches the
  // session even while the session reads no sharpness pass (the full channel
  // drops them).
  ASSERT_EQ(q_tx.tentar_enviar(QuadroDaCaptura{.carimbo = 1ms, .dados = {}, .chave = true}), ResultadoDoEnvio::Enviado);
  // The helper's channel holds 2 passes, so they are sent in two rounds with a poll between them
  // to empty it. Round 0 fills the session's channel with {0} and {1}; round 1 finds it full, and
  // {2} and {3} are dropped.
  for (std::uint8_t rodada = 0; rodada < 2; ++rodada) {
    for (std::uint8_t i = 0; i < 2; ++i)
      ASSERT_EQ(n_tx.tentar_enviar({static_cast<std::uint8_t>(rodada * 2 + i)}), ResultadoDoEnvio::Enviado);
    // Runs the forwarders as far as they can go without blocking the test.
    io.poll();
  }
  EXPECT_EQ(g_tx.tentar_enviar({640, 480, 0, 0, "B"}), ResultadoDoEnvio::Enviado);
  // Both helper ends gone: the forwarders finish what is queued and end.
  g_tx = {};
  n_tx = {};
  // With both senders gone the forwarders can leave their loops, so the context runs out of work
  // and this returns.
  io.run();
  auto g = sg_rx.tentar_receber();
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, (proto::GeometriaDaTela{640, 480, 0, 0, "B"}));
  std::vector<std::vector<std::uint8_t>> passes;
  while (auto p = sn_rx.tentar_receber()) passes.push_back(*p);
  EXPECT_EQ(passes, (std::vector<std::vector<std::uint8_t>>{{0}, {1}})) << "the later ones found the channel full";
  // Nothing forwards the frames: the helper's receiver itself was moved into the handle.
  ASSERT_TRUE(fonte.quadros);
  auto q = fonte.quadros->tentar_receber();
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->chave);

  // The helper's queue closed: requests are dropped without a word.
  pedidos_rx.fechar();
  fonte.pedir_keyframe();
}

// A default-constructed handle has no queue, thread or frame receiver, so each call must fall
// through without effect.
TEST(FonteDeVideo, UmaFonteParadaIgnoraTudoEPararDuasVezesNadaFaz) {
  FonteDeVideo fonte;
  fonte.trocar_tela(1);
  fonte.pedir_keyframe();
  fonte.max_fps(1);
  fonte.max_bitrate(1);
  fonte.feedback({});
  fonte.parar();
  fonte.parar();
  EXPECT_FALSE(fonte.quadros);
}

TEST(AbrirCodificador, SempreH264AvisandoSoQuandoOViewerAnunciouOutros) {
  struct Caso {
    std::vector<proto::CodecKind> anunciados;
    std::size_t avisos;
  };
  // An empty list gives no warning, VP8 alone gives one, and a list that includes H.264 gives
  // none. The codec is H.264 in all three.
  for (const auto& c : {Caso{{}, 0}, Caso{{proto::CodecKind::Vp8}, 1}, Caso{{proto::CodecKind::Vp8, proto::CodecKind::H264}, 0}}) {
    // Created anew per case so that warnings don't add up from one case to the next.
    teste::LinhasDeLog log;
    auto codificador = abrir_codificador({320, 240, 0, 0, "tela"}, 30, 1000, c.anunciados);
    ASSERT_TRUE(codificador) << codificador.error().texto();
    EXPECT_EQ((*codificador)->codec(), proto::CodecKind::H264);
    EXPECT_EQ((*codificador)->dimensoes(), (capture::Dimensoes{320, 240}));
    EXPECT_EQ(log.com("WARN qor_host::captura: quem está assistindo não anunciou H.264, e é o único que esta máquina "
                      "produz anunciados=")
                  .size(),
              c.avisos);
  }
  // An odd width is refused with an error in place of an encoder.
  auto impar = abrir_codificador({321, 240, 0, 0, "tela"}, 30, 1000, {});
  ASSERT_FALSE(impar);
  EXPECT_TRUE(impar.error().texto().starts_with("erro de vídeo: ")) << impar.error().texto();
  EXPECT_EQ(codecs_produzidos(), (std::vector<proto::CodecKind>{proto::CodecKind::H264}));
}

}  // namespace
}  // namespace qor::host

/*
 * Runs the encoder on real libx264 and judges it by what comes out: error texts, NAL unit types,
 * decoded pictures and byte counts. The first tests call the encoder directly with bad settings,
 * bad frames and a short stream. The last two put it behind the pipeline, which forces the
 * keyframe after a loss and applies the bitrate ceiling. Those two advance a made-up clock by
 * hand, so their timing doesn't depend on how fast the machine encodes.
 */
#include "qor-video/codificador/codificador_h264.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "qor-video/decodificador/decodificador_h264.hpp"
#include "qor-video/decodificador/sps.hpp"
#include "qor-video/pipeline/pipeline.hpp"
#include "qor-video/testes/desktop_sintetico.hpp"
#include "qor-video/testes/fluxo.hpp"
#include "qor-video/testes/psnr.hpp"
#include "qor-video/testes/tela_do_xvfb.hpp"

namespace qor::video {
namespace {

using namespace std::chrono_literals;
using testes::DesktopSintetico;

// Several cases carry more than one fault, to pin which one is reported: 1280x0 with no bitrate
// and no fps still names the sizes, and 1281x720 with no bitrate names the parity. The last case
// is valid except for the hardware flag, so its error comes from the factory and has the codec
// prefix.
TEST(CodificadorH264, RecusaCadaConfiguracaoInvalidaComOTextoDela) {
  struct Caso {
    ConfigVideo config;
    const char* texto;
  };
  const Caso casos[] = {
      {{0, 720, 1000, 30}, "configuração inválida: dimensões zeradas"},
      {{1280, 0, 0, 0}, "configuração inválida: dimensões zeradas"},
      {{1281, 720, 0, 30}, "configuração inválida: dimensões precisam ser pares, recebido 1281x720"},
      {{1280, 721, 1000, 30}, "configuração inválida: dimensões precisam ser pares, recebido 1280x721"},
      {{1280, 720, 0, 0}, "configuração inválida: bitrate zero"},
      {{1280, 720, 1000, 0}, "configuração inválida: fps zero"},
      {{1280, 720, 1000, 30, true}, "erro do codec: nenhum codificador H.264 por hardware nesta máquina"},
  };
  for (const auto& caso : casos) {
    auto r = CodificadorH264::novo(caso.config);
    ASSERT_FALSE(r) << caso.texto;
    EXPECT_EQ(r.error().texto(), caso.texto);
  }
}

TEST(CodificadorH264, RecusaQuadroDeOutroTamanhoOuSemPixels) {
  auto codificador = CodificadorH264::novo(ConfigVideo{640, 360, 1000, 30});
  ASSERT_TRUE(codificador) << codificador.error().texto();
  const auto pequeno = testes::cor_solida(320, 180, 1, 2, 3);
  const auto certo = testes::cor_solida(640, 360, 1, 2, 3);
  struct Caso {
    ImagemBgra imagem;
    const char* texto;
  };
  // Each case passes the checks before its own: the empty image has the right size, and the last
  // one has pixels but is one byte short. A row is 640 × 4 = 2560 bytes, and 360 rows make 921600.
  const Caso casos[] = {
      {testes::imagem_de(pequeno, 320, 180), "erro de conversão de quadro: quadro de 320x180, mas o codificador é de 640x360"},
      {ImagemBgra{{}, 2560, 640, 360}, "erro de conversão de quadro: o quadro não tem pixels na memória"},
      {ImagemBgra{std::span(certo).first(certo.size() - 1), 2560, 640, 360},
       "erro de conversão de quadro: 921599 bytes de pixels, mas 640x360 com passo 2560 exige 921600"},
  };
  for (const auto& caso : casos) {
    auto r = (*codificador)->codificar(caso.imagem, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().texto(), caso.texto);
  }
}

// The first output opens the stream, and a keyframe asked for later is one
// too: SPS, PPS and an IDR slice, in that order; the frames between are
// plain deltas.
TEST(CodificadorH264, KeyframesSaoIdrComSpsEPps) {
  auto codificador = CodificadorH264::novo(ConfigVideo{640, 360, 2000, 30});
  ASSERT_TRUE(codificador) << codificador.error().texto();
  DesktopSintetico desktop(640, 360);
  for (std::uint32_t n = 0; n < 5; ++n) {
    // Frame 0 opens the stream; frame 3 is a keyframe asked for with deltas on both sides of it.
    const bool chave = n == 0 || n == 3;
    auto saida = (*codificador)->codificar(desktop.quadro(n), chave);
    ASSERT_TRUE(saida) << saida.error().texto();
    ASSERT_EQ(saida->size(), 1u);
    const auto& q = saida->front();
    EXPECT_EQ(q.chave, chave) << n;
    // The index counts submitted frames from 0, keyframes and deltas alike.
    EXPECT_EQ(q.indice, n);
    const auto tipos = testes::tipos_de_nal(q.dados);
    if (!chave) {
      // In H.264 type 5 is an IDR slice, 7 an SPS and 8 a PPS. A delta must carry neither an IDR
      // slice nor an SPS.
      EXPECT_EQ(std::ranges::count(tipos, 5) + std::ranges::count(tipos, 7), 0) << n;
      continue;
    }
    const auto sps = std::ranges::find(tipos, 7);
    const auto pps = std::ranges::find(tipos, 8);
    const auto idr = std::ranges::find(tipos, 5);
    // Only the IDR needs a test against `end()`. A missing SPS or PPS gives `end()`, which comes
    // before nothing, so the order checks below fail for it.
    ASSERT_NE(idr, tipos.end()) << n;
    EXPECT_LT(sps, pps) << n;
    EXPECT_LT(pps, idr) << n;
  }
}

// A desktop captured from Xvfb at 1080p through the encoder and back: each
// plane stays close to our own BT.601 conversion of the source, which a
// wrong stride, plane order, matrix or range would break.
TEST(CodificadorH264, TelaDoXvfbEm1080pVoltaComCadaPlanoAcimaDe35dB) {
  const auto tela = testes::capturar_tela_do_xvfb();
  ASSERT_TRUE(tela) << tela.error();
  // The size is fixed here, so the captured screen must be 1920x1080 too, or `codificar` refuses
  // it.
  auto codificador = CodificadorH264::novo(ConfigVideo{1920, 1080, 5000, 30});
  ASSERT_TRUE(codificador) << codificador.error().texto();
  auto decodificador = DecodificadorH264::novo(1920, 1080);
  ASSERT_TRUE(decodificador) << decodificador.error().texto();
  const ImagemBgra imagem = testes::imagem_de(tela->bgra, tela->largura, tela->altura);
  std::optional<QuadroDecodificado> ultimo;
  // The keyframe and the refreshes the pipeline gives a still screen.
  for (int n = 0; n < 4; ++n) {
    // The same picture goes in four times, and the later deltas refine what the keyframe left
    // coarse. Only the last decoded picture is measured.
    auto saida = (*codificador)->codificar(imagem, n == 0);
    ASSERT_TRUE(saida) << saida.error().texto();
    for (const auto& q : *saida) {
      auto quadros = (*decodificador)->decodificar(q.dados);
      ASSERT_TRUE(quadros) << quadros.error().texto();
      if (!quadros->empty()) ultimo = std::move(quadros->back());
    }
  }
  ASSERT_TRUE(ultimo);
  const auto psnr = testes::psnr_bt601(imagem, *ultimo);
  // With the usual peak of 255, 35 dB is a mean squared error of about 20.6, or some 4.5 levels
  // per sample. Each plane is checked on its own, since a good luma would hide swapped chroma in
  // an average.
  EXPECT_GE(psnr.y, 35.0) << psnr.u << " " << psnr.v;
  EXPECT_GE(psnr.u, 35.0) << psnr.y << " " << psnr.v;
  EXPECT_GE(psnr.v, 35.0) << psnr.y << " " << psnr.u;
}

// A viewer that lost its picture asks for one: the keyframe the pipeline
// forces must let a decoder that never saw the stream start there, sized
// by the SPS it carries.
TEST(CodificadorH264, DecoderNovoComecaNoKeyframeQueORecuperarPerdaForca) {
  auto codificador = CodificadorH264::novo(ConfigVideo{960, 540, 3000, 30});
  ASSERT_TRUE(codificador) << codificador.error().texto();
  auto pipeline = Pipeline::novo(std::move(*codificador), ConfigDoPipeline{20s, 30, 200, 5000, 3000});
  DesktopSintetico desktop(960, 540);
  // An invented clock, moved on only by the lambda below. Its 40 ms steps are longer than the 33.3
  // ms of a frame at 30 fps.
  auto t = std::chrono::steady_clock::time_point{} + 1h;
  // Encodes one desktop frame and returns its single output. The pipeline's answer is a variant,
  // and anything but one encoded frame fails the test. ASSERT can't be used in a lambda that
  // returns a value, so a failure is recorded and an empty frame returned, which the checks on the
  // caller's side then meet.
  auto proxima_saida = [&](std::uint32_t n) {
    const ImagemBgra& im = desktop.quadro(n);
    const auto quadro = capture::Quadro::com_bytes({im.pixels.begin(), im.pixels.end()}, im.largura, im.altura,
                                                   static_cast<std::uint32_t>(im.passo), t);
    t += 40ms;
    auto saida = pipeline.codificar_quadro(quadro, t);
    EXPECT_TRUE(saida) << saida.error().texto();
    auto* quadros = saida ? std::get_if<std::vector<QuadroCodificado>>(&*saida) : nullptr;
    EXPECT_TRUE(quadros != nullptr && quadros->size() == 1u) << "quadro " << n;
    return quadros != nullptr && quadros->size() == 1u ? std::move(quadros->front()) : QuadroCodificado{};
  };
  // These five outputs are thrown away: they are the part of the stream the new decoder never
  // sees.
  for (std::uint32_t n = 0; n < 5; ++n) proxima_saida(n);
  pipeline.recuperar_perda(t);
  const auto chave = proxima_saida(5);
  ASSERT_TRUE(chave.chave);
  EXPECT_EQ(dimensoes_do_sps(chave.dados), (Dimensoes{960, 540}));
  // Made at another size on purpose. The 960x540 checked below can then only come from the
  // stream's SPS.
  auto decodificador = DecodificadorH264::novo(1280, 720);
  ASSERT_TRUE(decodificador) << decodificador.error().texto();
  auto primeiras = (*decodificador)->decodificar(chave.dados);
  ASSERT_TRUE(primeiras) << primeiras.error().texto();
  ASSERT_EQ(primeiras->size(), 1u);
  // The deltas after the forced keyframe must decode too, which shows they refer to nothing older
  // than it.
  for (std::uint32_t n = 6; n < 10; ++n) {
    const auto delta = proxima_saida(n);
    EXPECT_FALSE(delta.chave);
    auto quadros = (*decodificador)->decodificar(delta.dados);
    ASSERT_TRUE(quadros) << quadros.error().texto();
    ASSERT_EQ(quadros->size(), 1u);
    EXPECT_EQ(quadros->front().largura, 960u);
    EXPECT_EQ(quadros->front().altura, 540u);
  }
}

// x264 takes a new rate on reconfig only with the VBV set: the ceiling must
// show in the bytes within a second of frames.
TEST(CodificadorH264, TetoDeBitrateReduzOsDeltasEmTrintaQuadros) {
  auto codificador = CodificadorH264::novo(ConfigVideo{1280, 720, 5000, 30});
  ASSERT_TRUE(codificador) << codificador.error().texto();
  auto pipeline = Pipeline::novo(std::move(*codificador), ConfigDoPipeline{20s, 30, 200, 5000, 5000});
  DesktopSintetico desktop(1280, 720);
  auto t = std::chrono::steady_clock::time_point{} + 1h;
  std::uint32_t n = 0;
  // Returns the sizes of the deltas alone, since one keyframe would outweigh many of them. `n` and
  // `t` are captured by reference, so the second call goes on with the same desktop and clock
  // where the first stopped. A step of 34 ms is just over the 33.3 ms of a frame at 30 fps.
  auto bytes_de_deltas = [&](int quadros) {
    std::vector<std::size_t> bytes;
    for (int k = 0; k < quadros; ++k, ++n, t += 34ms) {
      auto saida = pipeline.codificar_imagem(desktop.quadro(n), t);
      EXPECT_TRUE(saida) << saida.error().texto();
      if (!saida) break;
      auto* quadros_codificados = std::get_if<std::vector<QuadroCodificado>>(&*saida);
      EXPECT_NE(quadros_codificados, nullptr) << "quadro " << n << " pulado";
      if (quadros_codificados == nullptr) break;
      for (const auto& q : *quadros_codificados)
        if (!q.chave) bytes.push_back(q.dados.size());
    }
    return bytes;
  };
  const auto antes = bytes_de_deltas(30);
  pipeline.definir_teto_de_bitrate(500);
  EXPECT_EQ(pipeline.alvo_atual_kbps(), 500u);
  const auto depois = bytes_de_deltas(30);
  // The first run may lose some entries to keyframes. The second must be all deltas: lowering the
  // ceiling may not cost a keyframe.
  ASSERT_GE(antes.size(), 20u);
  ASSERT_EQ(depois.size(), 30u);
  // Leaves out the first 10 deltas, where the rate control is still settling. The check for at
  // least 20 keeps the divisor at 10 or more.
  const double media_antes = std::accumulate(antes.begin() + 10, antes.end(), 0.0) / double(antes.size() - 10);
  const double media_depois = std::accumulate(depois.begin(), depois.end(), 0.0) / double(depois.size());
  // At 30 fps, 5000 kbps allows about 20.8 kB a frame and 500 kbps about 2.1 kB. The rate falls
  // tenfold but only a threefold drop is asked for, as the content needn't use up the higher rate.
  EXPECT_GE(media_antes, 3.0 * media_depois) << "antes " << media_antes << " depois " << media_depois;
}

}  // namespace
}  // namespace qor::video

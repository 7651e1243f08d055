/*
 * Runs the encoder and decoder against the real libopus with short stereo tones. The encoder tests
 * follow the frame position through successes, refusals and resampling. The decoder tests feed it
 * packets from a fresh encoder, and also a hand-built long packet, an empty one and junk, then
 * check sample counts and loudness.
 */
#include "qor-audio/opus.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qor-audio/testes/linhas_de_log.hpp"
#include "qor-audio/testes/tom.hpp"

namespace qor::audio {
namespace {

BlocoAudio bloco_de_tom(std::uint32_t taxa, int ms = 20) {
  return {testes::tom(taxa, 1000, 12000, ms), taxa, 2};
}

// Root mean square of the samples from index `desde` on; 0 when none are left, which avoids
// dividing by zero.
double rms(const std::vector<std::int16_t>& a, std::size_t desde = 0) {
  double soma = 0;
  for (std::size_t i = desde; i < a.size(); ++i) soma += double(a[i]) * a[i];
  return a.size() > desde ? std::sqrt(soma / double(a.size() - desde)) : 0;
}

TEST(EncoderOpus, DaPosicoesDe960EmDiante) {
  // Installed before novo(), because the line looked for is logged during creation.
  testes::LinhasDeLog linhas("qor_audio=debug");
  auto e = EncoderOpus::novo(96000);
  ASSERT_TRUE(e) << e.error().texto();
  const auto iniciado = linhas.com("encoder Opus iniciado (NÃO COMPILADO)");
  ASSERT_EQ(iniciado.size(), 1u);
  EXPECT_NE(iniciado[0].find("bps=96000"), std::string::npos);
  for (std::uint64_t esperado : {0u, 960u, 1920u}) {
    auto p = e->codificar(bloco_de_tom(48000));
    ASSERT_TRUE(p) << p.error().texto();
    EXPECT_EQ(p->posicao, esperado);
    EXPECT_FALSE(p->dados.empty());
    EXPECT_LE(p->dados.size(), 4000u);
  }
}

TEST(EncoderOpus, RecusaBlocosQueNaoSao20msEstereoSemAvancarAPosicao) {
  auto e = EncoderOpus::novo(96000);
  ASSERT_TRUE(e);
  // One success first puts the position at 960, so the checks below can tell a position that
  // stayed from one that was reset to 0.
  ASSERT_TRUE(e->codificar(bloco_de_tom(48000)));
  // The mono block fails on its channel count before any resampling. The second has 1,918 samples,
  // or 959 stereo frames, one short of 960; its rate is already 48 kHz, so the resampler copies it
  // and the length check refuses it.
  const struct {
    BlocoAudio bloco;
    ErroAudio erro;
  } casos[] = {
      {{std::vector<std::int16_t>(960, 0), 48000, 1},
       ErroAudio::configuracao("esperado estéreo (2 canais), recebido 1")},
      {{std::vector<std::int16_t>(1918, 0), 48000, 2},
       ErroAudio::configuracao("frame de 1918 amostras não é um bloco de 20 ms a 48 kHz estéreo (1920 esperado)")},
  };
  for (const auto& c : casos) {
    auto p = e->codificar(c.bloco);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), c.erro);
    EXPECT_EQ(e->posicao(), 960u);
  }
  EXPECT_EQ(casos[1].erro.texto(),
            "configuração inválida: frame de 1918 amostras não é um bloco de 20 ms a 48 kHz estéreo (1920 esperado)");
  auto p = e->codificar(bloco_de_tom(48000));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->posicao, 960u);
}

TEST(EncoderOpus, Reamostra44k1AntesDeCodificar) {
  auto e = EncoderOpus::novo(96000);
  ASSERT_TRUE(e);
  const auto b = bloco_de_tom(44100);
  // 882 frames are 20 ms at 44.1 kHz; 882 * 48000 / 44100 gives exactly the 960 frames the encoder
  // wants.
  ASSERT_EQ(b.amostras.size(), 1764u);
  auto p = e->codificar(b);
  ASSERT_TRUE(p) << p.error().texto();
  EXPECT_EQ(e->posicao(), 960u);
}

TEST(DecoderOpus, DevolveOTomCodificado) {
  auto e = EncoderOpus::novo(96000);
  auto d = DecoderOpus::novo();
  ASSERT_TRUE(e && d);
  std::vector<std::int16_t> ouvido;
  // One encoder and one decoder serve all ten blocks, as the codec carries state from packet to
  // packet. Of the 19,200 samples collected, the RMS check skips the first three blocks, 5,760
  // samples.
  for (int i = 0; i < 10; ++i) {
    auto p = e->codificar(bloco_de_tom(48000));
    ASSERT_TRUE(p);
    auto b = d->decodificar(p->dados);
    ASSERT_TRUE(b) << b.error().texto();
    EXPECT_EQ(b->amostras.size(), 1920u);
    EXPECT_EQ(b->taxa, 48000u);
    EXPECT_EQ(b->canais, 2);
    ouvido.insert(ouvido.end(), b->amostras.begin(), b->amostras.end());
  }
  // A 12,000 sine has an RMS near 8,485; past the codec's start-up the
  // decoded sound is that tone, not silence nor noise.
  EXPECT_NEAR(rms(ouvido, 1920 * 3), 8485, 1500);
}

TEST(DecoderOpus, Pacote120msDa11520Amostras) {
  // The longest packet Opus allows: six copies of one 20 ms frame in a
  // packet of the "several frames of one size" form (code 3).
  auto e = EncoderOpus::novo(96000);
  auto d = DecoderOpus::novo();
  ASSERT_TRUE(e && d);
  auto p = e->codificar(bloco_de_tom(48000));
  ASSERT_TRUE(p);
  const auto& um = p->dados;
  ASSERT_FALSE(um.empty());
  // Code 3, constant bitrate, six frames: TOC | 3, then the count byte.
  std::vector<std::uint8_t> seis{static_cast<std::uint8_t>(um[0] | 0x03), 6};
  // Code 0 means a single frame fills the rest of the packet, so everything after the first byte
  // can be repeated as one frame.
  ASSERT_EQ(um[0] & 0x03, 0) << "o encoder deu um pacote de mais de um frame";
  for (int i = 0; i < 6; ++i) seis.insert(seis.end(), um.begin() + 1, um.end());
  auto b = d->decodificar(seis);
  ASSERT_TRUE(b) << b.error().texto();
  // 6 frames * 960 * 2 channels = 11,520 samples, the whole of the decoder's buffer.
  EXPECT_EQ(b->amostras.size(), 11520u);
}

TEST(DecoderOpus, RecusaPacoteVazioEContinuaUsavel) {
  auto e = EncoderOpus::novo(96000);
  auto d = DecoderOpus::novo();
  ASSERT_TRUE(e && d);
  auto vazio = d->decodificar({});
  ASSERT_FALSE(vazio);
  EXPECT_EQ(vazio.error().tipo, ErroAudio::Tipo::Codec);
  EXPECT_TRUE(vazio.error().texto().starts_with("erro do codec: pacote Opus inválido: ")) << vazio.error().texto();
  // Not empty, so it passes the checks in decodificar and the refusal comes from opus_decode
  // itself.
  const std::vector<std::uint8_t> lixo{0xff, 0xff, 0xff};
  auto ruim = d->decodificar(lixo);
  ASSERT_FALSE(ruim);
  EXPECT_TRUE(ruim.error().texto().starts_with("erro do codec: opus_decode falhou: ")) << ruim.error().texto();
  auto p = e->codificar(bloco_de_tom(48000));
  ASSERT_TRUE(p);
  auto b = d->decodificar(p->dados);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->amostras.size(), 1920u);
}

}  // namespace
}  // namespace qor::audio

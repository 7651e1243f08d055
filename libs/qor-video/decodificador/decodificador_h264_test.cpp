/*
 * Feeds the decoder good streams, damaged units and a pixel format it doesn't support. The good
 * streams come from a shared test helper, and the 4:4:4 one is made here with x264 directly. The
 * checks cover the returned pictures or error text and also the state left behind, because a
 * refused unit must not count as a first picture nor keep the next keyframe from playing.
 */
#include "qor-video/decodificador/decodificador_h264.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include <x264.h>

#include "qor-video/testes/fluxo.hpp"

namespace qor::video {
namespace {

// The viewer's first decoder is made at 1280 × 720 before any SPS is known;
// a 1080p stream that starts with a delta must leave it waiting, then play.
TEST(DecodificadorH264, FeitoEm720pEsperaOKeyframeEDecodificaUmFluxo1080p) {
  const auto fluxo = testes::codificar_fluxo(1920, 1080, 6);
  ASSERT_EQ(fluxo.size(), 6u);
  auto decodificador = DecodificadorH264::novo(1280, 720);
  ASSERT_TRUE(decodificador) << decodificador.error().texto();
  auto& d = **decodificador;
  EXPECT_TRUE(d.sem_imagem());
  EXPECT_EQ(d.codec(), proto::CodecKind::H264);

  // libavcodec may refuse the orphan delta or swallow it silently; both are fine as long as no
  // picture comes out.
  auto delta_primeiro = d.decodificar(fluxo[3].dados);
  EXPECT_TRUE(!delta_primeiro || delta_primeiro->empty());
  EXPECT_TRUE(d.sem_imagem());
  EXPECT_EQ(d.dimensoes(), std::nullopt);

  for (std::size_t i = 0; i < fluxo.size(); ++i) {
    auto quadros = d.decodificar(fluxo[i].dados);
    ASSERT_TRUE(quadros) << i << ": " << quadros.error().texto();
    // One picture for each unit, from the very first, is the low-delay promise: nothing is held
    // back for a later call.
    ASSERT_EQ(quadros->size(), 1u) << "unidade " << i;
    const auto& q = quadros->front();
    EXPECT_EQ(q.largura, 1920u);
    EXPECT_EQ(q.altura, 1080u);
    // H.264 codes whole rows of 16 lines, so 1080 lines are stored as 1088. The exact sizes show
    // that the cropping was applied and that no stride padding was copied.
    EXPECT_EQ(q.y.size(), 1920u * 1080u);
    EXPECT_EQ(q.u.size(), 960u * 540u);
    EXPECT_EQ(q.v.size(), 960u * 540u);
    EXPECT_FALSE(d.sem_imagem());
  }
  EXPECT_EQ(d.dimensoes(), (Dimensoes{1920, 1080}));
}

// A peer's unit is whatever it sent: a codec error or nothing, never a
// crash, and the decoder still plays the next keyframe.
TEST(DecodificadorH264, UnidadeMalformadaEhErroDoCodecENaoDerrubaODecoder) {
  const auto fluxo = testes::codificar_fluxo(640, 360, 2);
  ASSERT_EQ(fluxo.size(), 2u);
  const auto& chave = fluxo[0].dados;
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 gerador(3);
  std::vector<std::uint8_t> ruido(3000);
  for (auto& b : ruido) b = static_cast<std::uint8_t>(gerador());
  std::vector<std::uint8_t> embaralhada = chave;
  // The first 40 bytes stay as they were, so the unit still begins like a real one and the damage
  // is met further in.
  for (std::size_t i = 40; i < embaralhada.size(); i += 7) embaralhada[i] ^= static_cast<std::uint8_t>(gerador());
  // The low five bits of the byte after a start code are the unit type: 0x67 gives 7, an SPS, and
  // 0x65 below gives 5, an IDR slice. The noise thus reaches the code that parses those units.
  std::vector<std::uint8_t> cabecalho_e_ruido{0, 0, 0, 1, 0x67};
  cabecalho_e_ruido.insert(cabecalho_e_ruido.end(), ruido.begin(), ruido.begin() + 64);
  cabecalho_e_ruido.insert(cabecalho_e_ruido.end(), {0, 0, 0, 1, 0x65});
  cabecalho_e_ruido.insert(cabecalho_e_ruido.end(), ruido.begin(), ruido.end());
  struct Caso {
    const char* nome;
    std::vector<std::uint8_t> unidade;
  };
  const Caso casos[] = {
      {"vazia", {}},
      {"ruído", ruido},
      {"keyframe pela metade", {chave.begin(), chave.begin() + static_cast<std::ptrdiff_t>(chave.size() / 2)}},
      {"keyframe com bytes trocados", embaralhada},
      {"SPS e IDR de ruído", cabecalho_e_ruido},
  };
  for (const auto& caso : casos) {
    // A new decoder for each case, so one case's damage can't affect the next.
    auto decodificador = DecodificadorH264::novo(640, 360);
    ASSERT_TRUE(decodificador) << decodificador.error().texto();
    auto r = (*decodificador)->decodificar(caso.unidade);
    // Success is allowed as well, since libavcodec may conceal errors or find nothing to decode.
    // Only the kind of error is fixed.
    if (!r) {
      EXPECT_TRUE(r.error().texto().starts_with("erro do codec: ")) << caso.nome << ": " << r.error().texto();
    }
    auto depois = (*decodificador)->decodificar(chave);
    ASSERT_TRUE(depois) << caso.nome << ": " << depois.error().texto();
    auto delta = (*decodificador)->decodificar(fluxo[1].dados);
    ASSERT_TRUE(delta) << caso.nome << ": " << delta.error().texto();
    // The pictures of both units are added up, so it doesn't matter which of the two calls hands
    // them out.
    EXPECT_EQ(depois->size() + delta->size(), 2u) << caso.nome;
  }
  auto vazia = DecodificadorH264::novo(640, 360).value()->decodificar({});
  ASSERT_FALSE(vazia);
  EXPECT_EQ(vazia.error().texto(), "erro do codec: unidade de acesso vazia");
}

// A 4:4:4 keyframe made with x264 directly: a stream our encoder never
// sends, but a peer might.
std::vector<std::uint8_t> keyframe_444() {
  x264_param_t p;
  x264_param_default_preset(&p, "ultrafast", "zerolatency");
  p.i_width = 64;
  p.i_height = 64;
  p.i_csp = X264_CSP_I444;
  p.b_annexb = 1;
  p.i_log_level = X264_LOG_NONE;
  EXPECT_EQ(x264_param_apply_profile(&p, "high444"), 0);
  x264_t* x = x264_encoder_open(&p);
  EXPECT_NE(x, nullptr);
  if (x == nullptr) return {};
  x264_picture_t entrada;
  x264_picture_alloc(&entrada, X264_CSP_I444, 64, 64);
  // In 4:4:4 the chroma planes are as large as luma, so all three get 64 × 64 samples. The values
  // wrap at 256.
  for (int plano = 0; plano < 3; ++plano)
    for (int i = 0; i < 64 * 64; ++i) entrada.img.plane[plano][i] = static_cast<std::uint8_t>(i * (plano + 1));
  x264_nal_t* nals = nullptr;
  int n = 0;
  x264_picture_t saida;
  std::vector<std::uint8_t> dados;
  // If x264 holds the frame back, the loop below passes a null picture until the frame comes out
  // or none is left.
  int bytes = x264_encoder_encode(x, &nals, &n, &entrada, &saida);
  while (bytes == 0 && x264_encoder_delayed_frames(x) > 0) bytes = x264_encoder_encode(x, &nals, &n, nullptr, &saida);
  // Copied before the encoder is closed, as the payload is its memory.
  if (bytes > 0) dados.assign(nals[0].p_payload, nals[0].p_payload + bytes);
  x264_picture_clean(&entrada);
  x264_encoder_close(x);
  return dados;
}

// The stream itself decodes; the refusal comes from the format check on the finished picture. That
// is why the decoder must still report having no picture.
TEST(DecodificadorH264, FormatoQueNaoEh420De8BitsEhRecusadoPeloNome) {
  const auto unidade = keyframe_444();
  ASSERT_FALSE(unidade.empty());
  auto decodificador = DecodificadorH264::novo(64, 64);
  ASSERT_TRUE(decodificador) << decodificador.error().texto();
  auto r = (*decodificador)->decodificar(unidade);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "erro do codec: formato de pixel yuv444p não suportado");
  EXPECT_TRUE((*decodificador)->sem_imagem());
}

// One zero side is enough to be refused.
TEST(DecodificadorH264, TamanhoZeradoEhConfiguracaoInvalida) {
  auto r = DecodificadorH264::novo(0, 720);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "configuração inválida: dimensões zeradas");
}

}  // namespace
}  // namespace qor::video

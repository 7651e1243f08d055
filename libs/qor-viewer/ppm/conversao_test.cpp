/*
 * Checks the three picture converters against known values, refused input and each other. The
 * scalar form is pinned first, by black, white and a 3 × 2 picture whose bytes come from a second
 * copy of the formula; that form then serves as the reference for the libyuv path. Synthetic
 * pictures cover channel order, a sweep of values and an odd width, and the last test runs an
 * H.264 encode and decode at 1920 × 1080.
 */
#include "qor-viewer/ppm/conversao.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "qor-viewer/decodificacao/codecs.hpp"
#include "qor-viewer/testes/video_de_teste.hpp"

namespace qor::viewer {
namespace {

using teste::quadro_liso;

TEST(QuadroParaRgb, ConverteOsCasosConhecidos) {
  struct Caso {
    const char* nome;
    video::QuadroDecodificado quadro;
    std::vector<std::uint8_t> rgb;
  };
  // 3 × 2: chroma column 0 serves pixel columns 0, 1 and 2.
  video::QuadroDecodificado tres{{16, 16, 235, 235, 235, 235}, {90}, {240}, 3, 2};
  // Neutral chroma reaches the exact ends of the range: Y 16 gives (4768 − 4640) >> 8 = 0 and Y
  // 235 gives (70030 − 4640) >> 8 = 255. The 3x2 case holds a copy of tres and gets its expected
  // bytes further down.
  std::vector<Caso> casos{
      {"preto", quadro_liso(2, 2, 16, 128, 128), std::vector<std::uint8_t>(12, 0)},
      {"branco", quadro_liso(2, 2, 235, 128, 128), std::vector<std::uint8_t>(12, 255)},
      {"3x2", tres, {}},
  };
  // Y 16, U 90, V 240 by the integer form: R = (4768 + 409·112 − 4640) >> 8.
  auto pixel = [](int y, int u, int v) {
    int c = 298 * y;
    // The clamp comes after the shift because sums leave the byte range: with Y 235, U 90, V 240
    // red is 111198 >> 8 = 434 and becomes 255.
    auto l = [](int x) { return static_cast<std::uint8_t>(std::clamp(x, 0, 255)); };
    u -= 128;
    v -= 128;
    return std::array<std::uint8_t, 3>{l((c + 409 * v - 4640) >> 8), l((c - 100 * u - 208 * v - 4640) >> 8),
                                       l((c + 516 * u - 4640) >> 8)};
  };
  // Green and blue are negative before the clamp, −19368 >> 8 = −76 and −19480 >> 8 = −77, so both
  // end at 0.
  EXPECT_EQ(pixel(16, 90, 240), (std::array<std::uint8_t, 3>{179, 0, 0}));
  for (int k = 0; k < 6; ++k) {
    auto p = pixel(tres.y[k], 90, 240);
    casos[2].rgb.insert(casos[2].rgb.end(), p.begin(), p.end());
  }
  for (const auto& c : casos) {
    auto rgb = quadro_para_rgb(c.quadro);
    ASSERT_TRUE(rgb) << c.nome << ": " << rgb.error().texto();
    EXPECT_EQ(*rgb, c.rgb) << c.nome;
    auto rgba = quadro_para_rgba(c.quadro);
    ASSERT_TRUE(rgba) << c.nome;
    // Fatal, because the loop below indexes four bytes for each pixel.
    ASSERT_EQ(rgba->size(), c.rgb.size() / 3 * 4) << c.nome;
    for (std::size_t k = 0; k < c.rgb.size() / 3; ++k) {
      EXPECT_EQ((*rgba)[4 * k], c.rgb[3 * k]);
      EXPECT_EQ((*rgba)[4 * k + 1], c.rgb[3 * k + 1]);
      EXPECT_EQ((*rgba)[4 * k + 2], c.rgb[3 * k + 2]);
      EXPECT_EQ((*rgba)[4 * k + 3], 255);
    }
  }
}

TEST(QuadroParaRgb, RecusaQuadrosInconsistentesNosDoisCaminhos) {
  struct Caso {
    video::QuadroDecodificado quadro;
    const char* texto;
  };
  auto curto_y = quadro_liso(2, 2, 16, 128, 128);
  curto_y.y.pop_back();
  auto curto_v = quadro_liso(4, 4, 16, 128, 128);
  curto_v.v.pop_back();
  const std::vector<Caso> casos{
      {quadro_liso(0, 2, 16, 128, 128), "dimensões zeradas: 0x2"},
      {quadro_liso(2, 0, 16, 128, 128), "dimensões zeradas: 2x0"},
      {curto_y, "plano Y tem 3 bytes, mas 2x2 exige 4"},
      {curto_v, "planos de croma têm 4/3 bytes, mas 2x2 exige 4"},
      {quadro_liso(1, 4, 16, 128, 128), "quadro de 1x4 não tem amostras de croma"},
      {quadro_liso(5, 1, 16, 128, 128), "quadro de 5x1 não tem amostras de croma"},
      // Sizes in 64 bits: 65536 × 65536 does not wrap to an empty plane.
      {video::QuadroDecodificado{{}, {}, {}, 65536, 65536}, "plano Y tem 0 bytes, mas 65536x65536 exige 4294967296"},
  };
  for (const auto& c : casos) {
    // The checks run before the paths part, so each converter must refuse with the same text.
    for (auto* converter : {&quadro_para_rgb, &quadro_para_rgba, &quadro_para_rgba_da_tela}) {
      auto r = converter(c.quadro);
      ASSERT_FALSE(r) << c.texto;
      ASSERT_TRUE(r.error().eh<erro_do_viewer::QuadroInconsistente>());
      EXPECT_EQ(r.error().como<erro_do_viewer::QuadroInconsistente>()->texto, c.texto);
    }
  }
}

int maior_diferenca(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  int maior = 0;
  // Bytes promote to int before the subtraction, so 3 − 5 is −2 and not 254. The shorter length
  // keeps the indexing in bounds, as a failed EXPECT_EQ above does not stop the function.
  for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) maior = std::max(maior, std::abs(a[k] - b[k]));
  return maior;
}

// libyuv's rows round differently from the integer form; a level or two
// cannot be seen, a wrong matrix or channel order would be tens.
constexpr int kTolerancia = 2;

TEST(QuadroParaRgbaDaTela, GuardaAOrdemRgbaEFicaPertoDaFormaExata) {
  // Pure red (BT.601 limited): R first, B third, alpha last.
  auto vermelho = quadro_liso(4, 2, 81, 90, 240);
  auto tela = quadro_para_rgba_da_tela(vermelho);
  ASSERT_TRUE(tela) << tela.error().texto();
  // The integer form gives 255, 0, 0 here, with red (24138 + 45808 − 4640) >> 8 = 255. The loose
  // bounds absorb rounding but fail if red and blue are swapped.
  EXPECT_GT((*tela)[0], 240);
  EXPECT_LT((*tela)[1], 15);
  EXPECT_LT((*tela)[2], 15);
  EXPECT_EQ((*tela)[3], 255);

  // A sweep of Y, U and V: every pair of luma rows sees new chroma.
  const std::uint32_t w = 256, h = 64;
  video::QuadroDecodificado varredura{std::vector<std::uint8_t>(w * h), std::vector<std::uint8_t>(w / 2 * h / 2),
                                      std::vector<std::uint8_t>(w / 2 * h / 2), w, h};
  for (std::uint32_t i = 0; i < h; ++i)
    for (std::uint32_t j = 0; j < w; ++j) varredura.y[i * w + j] = static_cast<std::uint8_t>(j);
  for (std::uint32_t i = 0; i < h / 2; ++i)
    for (std::uint32_t j = 0; j < w / 2; ++j) {
      varredura.u[i * w / 2 + j] = static_cast<std::uint8_t>(i * 8);
      // V wraps past 255: row 31, column 127 gives 285, stored as 29.
      varredura.v[i * w / 2 + j] = static_cast<std::uint8_t>(j * 2 + i);
    }
  auto exato = quadro_para_rgba(varredura);
  auto rapido = quadro_para_rgba_da_tela(varredura);
  ASSERT_TRUE(exato && rapido);
  EXPECT_LE(maior_diferenca(*exato, *rapido), kTolerancia);

  // Odd sizes take the exact form.
  auto impar = quadro_liso(3, 2, 100, 60, 200);
  auto impar_tela = quadro_para_rgba_da_tela(impar);
  auto impar_exato = quadro_para_rgba(impar);
  ASSERT_TRUE(impar_tela && impar_exato);
  // Equal byte for byte, without the tolerance, since both calls end in the same scalar loop.
  EXPECT_EQ(*impar_tela, *impar_exato);
}

TEST(QuadroParaRgbaDaTela, UmQuadro1080pDecodificadoFicaPertoDaFormaExata) {
  auto fluxo = teste::codificar_h264(1920, 1080, 2, {0});
  ASSERT_EQ(fluxo.size(), 2u);
  auto decoder = criar_decoder(proto::CodecKind::H264, 1920, 1080);
  ASSERT_TRUE(decoder) << decoder.error().texto();
  std::vector<video::QuadroDecodificado> imagens;
  for (auto& q : fluxo) {
    auto r = (*decoder)->decodificar(q.dados);
    ASSERT_TRUE(r) << r.error().texto();
    // One packet may yield no picture or several, so they are gathered and the last one is
    // compared.
    for (auto& i : *r) imagens.push_back(std::move(i));
  }
  ASSERT_FALSE(imagens.empty());
  auto exato = quadro_para_rgba(imagens.back());
  auto rapido = quadro_para_rgba_da_tela(imagens.back());
  ASSERT_TRUE(exato && rapido);
  EXPECT_EQ(rapido->size(), std::size_t{1920} * 1080 * 4);
  EXPECT_LE(maior_diferenca(*exato, *rapido), kTolerancia);
}

}  // namespace
}  // namespace qor::viewer

/*
 * Checks the size calculation and the block means, first on small hand-computed pictures, then on
 * noise compared with a direct calculation. The small pictures are grey, with padding bytes that
 * would show up in a mean if the stride were misread. The noise gives each channel its own values,
 * which a mix-up between channels would reveal. The last test feeds in images without readable
 * pixels and expects an empty result that keeps the capture instant.
 */
#include "qor-capture/reduzir_quadro.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qor::capture {
namespace {

TEST(DimensoesReduzidas, DivideEArredondaParaPar) {
  struct Caso {
    std::uint32_t largura, altura, fator;
    Dimensoes esperado;
  };
  // 1366 × 767 by 2 goes through 683 × 383 before both sides are made even. Factor 0 must match
  // factor 1, and 3 × 3 by 2 leaves 1 × 1, which rounds to nothing.
  const Caso casos[] = {
      {1920, 1080, 2, {960, 540}}, {1366, 767, 2, {682, 382}}, {1366, 767, 0, {1366, 766}},
      {1366, 767, 1, {1366, 766}}, {1920, 1080, 4, {480, 270}}, {3, 3, 2, {0, 0}},
      {0, 0, 2, {0, 0}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.largura << "x" << c.altura << " / " << c.fator);
    EXPECT_EQ(dimensoes_reduzidas(c.largura, c.altura, c.fator), c.esperado);
  }
}

// A picture whose pixels all carry `valores[i]` in all four bytes, rows
// `stride` bytes apart with the padding filled with 0xEE, which must never
// reach a mean.
Quadro quadro_cinza(std::uint32_t largura, std::uint32_t altura, const std::vector<std::uint8_t>& valores,
                    std::uint32_t folga = 8) {
  // With 5 columns and the default `folga` of 8, rows are 28 bytes apart though only 20 carry
  // pixels.
  const std::uint32_t stride = largura * 4 + folga;
  std::vector<std::uint8_t> bytes(std::size_t{stride} * altura, 0xEE);
  for (std::uint32_t y = 0; y < altura; ++y)
    for (std::uint32_t x = 0; x < largura; ++x)
      for (int c = 0; c < 4; ++c) bytes[y * stride + x * 4 + c] = valores[y * largura + x];
  return Quadro::com_bytes(std::move(bytes), largura, altura, stride);
}

TEST(ReduzirQuadro, CadaPixelEhAMediaArredondadaDoSeuBloco) {
  const auto instante = std::chrono::steady_clock::now();
  struct Caso {
    const char* nome;
    std::uint32_t largura, altura, fator;
    std::vector<std::uint8_t> valores;
    std::uint32_t largura_esperada, altura_esperada;
    std::vector<std::uint8_t> esperado;
  };
  // Each list of values is read row by row, `largura` to a row; the expected list holds one value
  // per output pixel because all four channels are equal.
  const Caso casos[] = {
      // 1,2,2,2 (1.75) → 2; 0,0,0,1 (0.25) → 0; 1,1,0,0 (0.5) rounds up to 1; 255s stay 255.
      {"por 2", 4, 4, 2,
       {1, 2, 0, 0, /**/ 2, 2, 0, 1, /**/ 1, 1, 255, 255, /**/ 0, 0, 255, 255},
       2, 2, {2, 0, 1, 255}},
      {"por 2 com sobra: a última coluna e a última linha caem", 5, 5, 2,
       {10, 10, 20, 20, 99, /**/ 10, 10, 20, 20, 99, /**/ 30, 30, 40, 40, 99, /**/ 30, 30, 40, 40, 99,
        /**/ 99, 99, 99, 99, 99},
       2, 2, {10, 20, 30, 40}},
      {"por 2 numa altura que some: 3 / 2 arredonda para 0", 5, 3, 2, std::vector<std::uint8_t>(15, 1), 0, 0, {}},
      {"por 3: soma 4 em 9 dá 0, soma 5 dá 1; a sétima coluna cai", 7, 6, 3,
       {0, 0, 0, 1, 1, 1, 200, /**/ 0, 0, 0, 1, 1, 0, 200, /**/ 0, 0, 4, 0, 0, 0, 200,
        /**/ 9, 9, 9, 0, 0, 0, 200, /**/ 9, 9, 9, 0, 0, 0, 200, /**/ 9, 9, 9, 0, 0, 1, 200},
       2, 2, {0, 1, 9, 0}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Quadro q = quadro_cinza(c.largura, c.altura, c.valores);
    // `quadro_cinza` leaves the instant at its default, so a real one is set here to show that the
    // reduction carries it over.
    q.instante = instante;
    const Quadro r = reduzir_quadro(q, c.fator);
    ASSERT_EQ(r.largura, c.largura_esperada);
    ASSERT_EQ(r.altura, c.altura_esperada);
    EXPECT_EQ(r.instante, instante);
    // An empty expected list stands for an output without pixels, which has no rows to read.
    if (c.esperado.empty()) {
      EXPECT_FALSE(r.tem_pixels());
      continue;
    }
    ASSERT_TRUE(r.tem_pixels());
    for (std::uint32_t y = 0; y < r.altura; ++y)
      for (std::uint32_t x = 0; x < r.largura; ++x)
        for (int ch = 0; ch < 4; ++ch)
          EXPECT_EQ(r.linha(y)[x * 4 + ch], c.esperado[y * r.largura + x]) << "pixel " << x << "," << y;
  }
}

TEST(ReduzirQuadro, OsQuatroCanaisSaoMediadosCadaUmPorSi) {
  // A 1366 × 767 picture of noise: every factor's every byte against the
  // plain definition of the block mean.
  std::mt19937 gerador(19);
  // Both sides lose something at some factor: by 4, 1366 / 4 = 341 becomes 340 and 767 / 4 = 191
  // becomes 190.
  const std::uint32_t largura = 1366, altura = 767, stride = largura * 4 + 12;
  std::vector<std::uint8_t> bytes(std::size_t{stride} * altura);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(gerador());
  // Passed as a copy, since the expected means below are computed from `bytes`.
  const Quadro q = Quadro::com_bytes(bytes, largura, altura, stride);
  for (std::uint32_t fator : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(fator);
    const Quadro r = reduzir_quadro(q, fator);
    ASSERT_EQ((Dimensoes{r.largura, r.altura}), dimensoes_reduzidas(largura, altura, fator));
    // Mismatches are counted and checked once per factor; at factor 1 alone there are 1366 × 766 ×
    // 4, over four million, comparisons.
    int erradas = 0;
    for (std::uint32_t y = 0; y < r.altura; ++y)
      for (std::uint32_t x = 0; x < r.largura; ++x)
        for (std::uint32_t c = 0; c < 4; ++c) {
          unsigned soma = 0;
          for (std::uint32_t dy = 0; dy < fator; ++dy)
            for (std::uint32_t dx = 0; dx < fator; ++dx) soma += bytes[(y * fator + dy) * stride + (x * fator + dx) * 4 + c];
          const unsigned n = fator * fator;
          // The comparison adds 1 for each byte that differs from the rounded mean.
          erradas += r.linha(y)[x * 4 + c] != (soma + n / 2) / n;
        }
    EXPECT_EQ(erradas, 0);
  }
}

TEST(ReduzirQuadro, UmQuadroSemPixelsDaUmQuadroVazio) {
  const auto instante = std::chrono::steady_clock::now();
  // Has a size and a stride but no bytes at all.
  const Quadro sem_bytes{.instante = instante, .stride = 1920 * 4, .largura = 1920, .altura = 1080};
  // One byte short of its last row: reading it would pass stride × height.
  std::vector<std::uint8_t> curto(std::size_t{16} * 4 * 16 - 1);
  const Quadro truncado = Quadro::com_bytes(curto, 16, 16, 16 * 4, instante);
  // The 1024 bytes would cover 16 rows of 60, but a row of 16 pixels needs 64, so the stride test
  // alone rejects it.
  const Quadro stride_curto = Quadro::com_bytes(std::vector<std::uint8_t>(1024), 16, 16, 15 * 4, instante);
  for (const Quadro* q : {&sem_bytes, &truncado, &stride_curto}) {
    const Quadro r = reduzir_quadro(*q, 2);
    EXPECT_FALSE(r.tem_pixels());
    EXPECT_EQ(r.largura, 0u);
    EXPECT_EQ(r.altura, 0u);
    EXPECT_EQ(r.instante, instante);
  }
}

}  // namespace
}  // namespace qor::capture

/*
 * Pins down the resampler by exact output: a table of edge cases at tiny rates, frame counts
 * between common rates, and stereo channels that must not mix.
 */
#include "qor-audio/resample.hpp"

#include <gtest/gtest.h>

namespace qor::audio {
namespace {

struct Caso {
  const char* nome;
  std::vector<std::int16_t> entrada;
  std::uint16_t canais;
  std::uint32_t de;
  std::uint32_t para;
  std::vector<std::int16_t> esperado;
};

TEST(Reamostrar, SegueATabelaDeCasos) {
  // With rates 1 to 2 the step is 0.5, so {0, 100} is read at 0, 0.5, 1 and 1.5: that gives 0, 50,
  // 100 and, with no frame after the last, 100 again. With 2 to 1 the step is 2, and frames 0 and
  // 2 are taken as they are.
  const Caso casos[] = {
      {"vazio", {}, 2, 44100, 48000, {}},
      {"taxas iguais devolvem a entrada, mesmo com quadro incompleto", {1, 2, 3}, 2, 48000, 48000, {1, 2, 3}},
      {"o último quadro é mantido", {0, 100}, 1, 1, 2, {0, 50, 100, 100}},
      {"meio arredonda para longe de zero (positivo)", {0, 1}, 1, 1, 2, {0, 1, 1, 1}},
      {"meio arredonda para longe de zero (negativo)", {0, -1}, 1, 1, 2, {0, -1, -1, -1}},
      {"menos que um quadro", {7}, 2, 44100, 48000, {}},
      {"zero canais vale um", {0, 100}, 0, 1, 2, {0, 50, 100, 100}},
      {"amostra além do último quadro inteiro é ignorada", {10, 20, 30, 40, 99}, 2, 1, 2,
       {10, 20, 20, 30, 30, 40, 30, 40}},
      {"redução pega a amostra de cada posição", {0, 10, 20, 30}, 1, 2, 1, {0, 20}},
      {"extremos: o meio de 32767 e -32768 é -0,5, que vai a -1", {32767, -32768}, 1, 1, 2, {32767, -1, -32768, -32768}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(reamostrar(c.entrada, c.canais, c.de, c.para), c.esperado) << c.nome;
}

TEST(Reamostrar, ContaOsQuadrosEntreTaxasComuns) {
  // The count is rounded down: 220 * 48000 / 11025 is about 957.8, so 957 frames come out.
  const struct {
    std::size_t quadros;
    std::uint32_t de, para;
    std::size_t esperados;
  } casos[] = {{882, 44100, 48000, 960}, {960, 48000, 44100, 882}, {220, 11025, 48000, 957}, {480, 24000, 48000, 960}};
  for (const auto& c : casos) {
    std::vector<std::int16_t> entrada(c.quadros * 2, 5);
    const auto saida = reamostrar(entrada, 2, c.de, c.para);
    EXPECT_EQ(saida.size(), c.esperados * 2) << c.de << " -> " << c.para;
    // Interpolating between equal samples must give that same value, up to the held last frame.
    for (auto s : saida) ASSERT_EQ(s, 5);
  }
}

TEST(Reamostrar, MantemOsCanaisSeparados) {
  // Left rises, right falls; doubling the rate interpolates each on its own.
  const std::vector<std::int16_t> entrada{0, 1000, 100, 900, 200, 800};
  EXPECT_EQ(reamostrar(entrada, 2, 1, 2),
            (std::vector<std::int16_t>{0, 1000, 50, 950, 100, 900, 150, 850, 200, 800, 200, 800}));
}

}  // namespace
}  // namespace qor::audio

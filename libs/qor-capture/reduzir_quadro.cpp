/*
 * Shrinks an image by a whole factor, averaging square blocks of source pixels. The output size
 * comes first; a source without pixels or an output with a zero side ends there. Otherwise the
 * factor picks a row copy, a 2 × 2 loop or a general loop, which fills a tightly packed buffer
 * that the returned Quadro then owns. The two loops read source rows unchecked, so they depend on
 * the test in `reduzir_quadro`.
 */
#include "qor-capture/reduzir_quadro.hpp"

#include <algorithm>
#include <cstring>

namespace qor::capture {

Dimensoes dimensoes_reduzidas(std::uint32_t largura, std::uint32_t altura, std::uint32_t fator) {
  const std::uint32_t f = std::max<std::uint32_t>(fator, 1);
  // Clearing the lowest bit rounds down to even: 767 / 2 = 383 becomes 382, and 3 / 2 = 1 becomes
  // 0.
  return {(largura / f) & ~1u, (altura / f) & ~1u};
}

namespace {

void reduzir_por_2(const Quadro& q, Dimensoes d, std::uint8_t* saida) {
  for (std::uint32_t y = 0; y < d.altura; ++y) {
    const std::uint8_t* a = q.linha(2 * y);
    const std::uint8_t* b = q.linha(2 * y + 1);
    std::uint8_t* o = saida + std::size_t{y} * d.largura * 4;
    for (std::uint32_t x = 0; x < d.largura; ++x) {
      for (int c = 0; c < 4; ++c) {
        const unsigned soma = a[8 * x + c] + a[8 * x + 4 + c] + b[8 * x + c] + b[8 * x + 4 + c];
        // Four bytes of 255 give (1020 + 2) / 4 = 255, so the cast loses nothing.
        o[4 * x + c] = static_cast<std::uint8_t>((soma + 2) / 4);
      }
    }
  }
}

void reduzir_por(const Quadro& q, std::uint32_t f, Dimensoes d, std::uint8_t* saida) {
  const std::uint32_t n = f * f;
  std::vector<std::uint32_t> somas(std::size_t{d.largura} * 4);
  for (std::uint32_t y = 0; y < d.altura; ++y) {
    // The sums belong to one output row and are reused for the next.
    std::fill(somas.begin(), somas.end(), 0);
    for (std::uint32_t dy = 0; dy < f; ++dy) {
      const std::uint8_t* linha = q.linha(y * f + dy);
      for (std::uint32_t x = 0; x < d.largura; ++x)
        for (std::uint32_t dx = 0; dx < f; ++dx)
          for (int c = 0; c < 4; ++c) somas[4 * x + c] += linha[4 * (x * f + dx) + c];
    }
    std::uint8_t* o = saida + std::size_t{y} * d.largura * 4;
    for (std::size_t i = 0; i < somas.size(); ++i) o[i] = static_cast<std::uint8_t>((somas[i] + n / 2) / n);
  }
}

}  // namespace

Quadro reduzir_quadro(const Quadro& quadro, std::uint32_t fator) {
  const std::uint32_t f = std::max<std::uint32_t>(fator, 1);
  const Dimensoes d = dimensoes_reduzidas(quadro.largura, quadro.altura, f);
  if (!quadro.tem_pixels() || d.largura == 0 || d.altura == 0) return Quadro{.instante = quadro.instante};

  std::vector<std::uint8_t> bytes(std::size_t{d.largura} * d.altura * 4);
  if (f == 1) {
    // Row by row, because the source stride may include padding and an odd last column is dropped.
    for (std::uint32_t y = 0; y < d.altura; ++y)
      std::memcpy(bytes.data() + std::size_t{y} * d.largura * 4, quadro.linha(y), std::size_t{d.largura} * 4);
  } else if (f == 2) {
    reduzir_por_2(quadro, d, bytes.data());
  } else {
    reduzir_por(quadro, f, d, bytes.data());
  }
  return Quadro::com_bytes(std::move(bytes), d.largura, d.altura, d.largura * 4, quadro.instante);
}

}  // namespace qor::capture

/*
 * Measures how far a decoded picture is from its BGRA source, as one PSNR for each plane. The
 * source is converted to limited-range BT.601 in floating point, so the reference itself is not
 * rounded.
 */
#include "qor-video/testes/psnr.hpp"

#include <cmath>
#include <limits>

namespace qor::video::testes {
namespace {

double psnr_de(double soma_dos_quadrados, double amostras) {
  // Identical planes would divide by zero below. A mean squared error of 1 gives about 48.1 dB.
  if (soma_dos_quadrados == 0) return std::numeric_limits<double>::infinity();
  const double mse = soma_dos_quadrados / amostras;
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct Rgb {
  double r, g, b;
};

Rgb pixel(const ImagemBgra& im, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = im.pixels.data() + std::size_t{y} * im.passo + std::size_t{x} * 4;
  return {double(p[2]), double(p[1]), double(p[0])};
}

}  // namespace

PsnrYuv psnr_bt601(const ImagemBgra& origem, const QuadroDecodificado& d) {
  // Pictures of different sizes are not compared; the result is a default PsnrYuv.
  if (d.largura != origem.largura || d.altura != origem.altura) return {};
  double sy = 0, su = 0, sv = 0;
  for (std::uint32_t y = 0; y < d.altura; ++y)
    for (std::uint32_t x = 0; x < d.largura; ++x) {
      const Rgb c = pixel(origem, x, y);
      // White gives 16 + 219 = 235, black 16.
      const double luma = 16.0 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255.0;
      const double e = luma - d.y[std::size_t{y} * d.largura + x];
      sy += e * e;
    }
  // Chroma has half the size each way; an odd last column or row is left out.
  const std::uint32_t lc = d.largura / 2, ac = d.altura / 2;
  for (std::uint32_t y = 0; y < ac; ++y)
    for (std::uint32_t x = 0; x < lc; ++x) {
      Rgb m{0, 0, 0};
      for (std::uint32_t k = 0; k < 4; ++k) {
        // k from 0 to 3 visits the 2 × 2 block whose mean matches one chroma sample.
        const Rgb c = pixel(origem, 2 * x + k % 2, 2 * y + k / 2);
        m.r += c.r / 4, m.g += c.g / 4, m.b += c.b / 4;
      }
      const double cb = 128.0 + (-37.797 * m.r - 74.203 * m.g + 112.0 * m.b) / 255.0;
      const double cr = 128.0 + (112.0 * m.r - 93.786 * m.g - 18.214 * m.b) / 255.0;
      const double eu = cb - d.u[std::size_t{y} * lc + x];
      const double ev = cr - d.v[std::size_t{y} * lc + x];
      su += eu * eu;
      sv += ev * ev;
    }
  return {psnr_de(sy, double(d.largura) * d.altura), psnr_de(su, double(lc) * ac), psnr_de(sv, double(lc) * ac)};
}

}  // namespace qor::video::testes

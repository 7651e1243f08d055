/*
 * Converts the rate by linear interpolation: each output frame is placed on the input's time line
 * and mixed, channel by channel, from the two frames around it.
 */
#include "qor-audio/resample.hpp"

#include <algorithm>
#include <cmath>

namespace qor::audio {

std::vector<std::int16_t> reamostrar(std::span<const std::int16_t> amostras, std::uint16_t canais, std::uint32_t de,
                                     std::uint32_t para) {
  if (amostras.empty()) return {};
  // Checked before the frames are counted, so equal rates keep a trailing incomplete frame.
  if (de == para) return {amostras.begin(), amostras.end()};
  if (de == 0) return {};
  const std::size_t n = canais == 0 ? 1 : canais;
  const std::uint64_t quadros = amostras.size() / n;
  if (quadros == 0) return {};
  const std::uint64_t saida = quadros * para / de;
  std::vector<std::int16_t> r(saida * n);
  const double passo = static_cast<double>(de) / static_cast<double>(para);
  for (std::uint64_t i = 0; i < saida; ++i) {
    const double p = static_cast<double>(i) * passo;
    const auto l = static_cast<std::uint64_t>(std::floor(p));
    const double f = p - static_cast<double>(l);
    // At the last input frame both neighbours are that same frame, which holds its value; quadros
    // is at least 1 here, so the subtraction cannot wrap.
    const std::uint64_t m = std::min(l + 1, quadros - 1);
    for (std::size_t c = 0; c < n; ++c) {
      const double a = amostras[l * n + c];
      const double b = amostras[m * n + c];
      // std::round rounds half away from zero.
      const double v = std::clamp(std::round(a + (b - a) * f), -32768.0, 32767.0);
      r[i * n + c] = static_cast<std::int16_t>(v);
    }
  }
  return r;
}

}  // namespace qor::audio

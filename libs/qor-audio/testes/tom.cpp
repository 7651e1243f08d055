/*
 * Makes the sine that audio tests can play and judges samples by loudness and sign changes. The
 * check walks the samples window by window and wants both enough energy and the right pitch in the
 * same window, so loud noise of another pitch or a faint tone does not pass.
 */
#include "qor-audio/testes/tom.hpp"

#include <cmath>

namespace qor::audio::testes {

std::vector<std::int16_t> tom(std::uint32_t taxa, double hz, double amplitude, int ms) {
  // Whole frames, rounded down: 48000 Hz for 20 ms gives 960 frames, hence 1920 samples.
  const std::size_t quadros = static_cast<std::size_t>(taxa) * static_cast<std::size_t>(ms) / 1000;
  std::vector<std::int16_t> r(quadros * 2);
  for (std::size_t i = 0; i < quadros; ++i) {
    const auto s = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / static_cast<double>(taxa))));
    r[2 * i] = s;
    r[2 * i + 1] = s;
  }
  return r;
}

double rms(std::span<const std::int16_t> a) {
  if (a.empty()) return 0;
  double soma = 0;
  for (auto s : a) soma += static_cast<double>(s) * s;
  return std::sqrt(soma / static_cast<double>(a.size()));
}

int cruzamentos_por_zero(std::span<const std::int16_t> estereo) {
  int n = 0;
  for (std::size_t i = 2; i < estereo.size(); i += 2) n += (estereo[i - 2] < 0) != (estereo[i] < 0);
  return n;
}

bool tem_tom_de_1khz(std::span<const std::int16_t> estereo, std::uint32_t taxa, double minimo) {
  // 20 ms of frames times two channels, so each window starts on the first channel; 20 cycles of 1
  // kHz give about 40 sign changes. A shorter tail is not examined.
  const std::size_t janela = static_cast<std::size_t>(taxa / 50) * 2;
  for (std::size_t i = 0; i + janela <= estereo.size(); i += janela) {
    const auto j = estereo.subspan(i, janela);
    const int c = cruzamentos_por_zero(j);
    if (rms(j) > minimo && c >= 36 && c <= 44) return true;
  }
  return false;
}

}  // namespace qor::audio::testes

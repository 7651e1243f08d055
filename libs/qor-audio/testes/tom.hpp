#pragma once
// Test tones and what tells them from silence.
#include <cstdint>
#include <span>
#include <vector>

namespace qor::audio::testes {

// Signed 16-bit stereo at `taxa`: a sine at `hz` with peak `amplitude`,
// `ms` long, the same on both channels.
std::vector<std::int16_t> tom(std::uint32_t taxa, double hz, double amplitude, int ms);

// Root mean square of the samples.
double rms(std::span<const std::int16_t> amostras);

// Sign changes of the first channel of interleaved stereo: 2 per cycle.
int cruzamentos_por_zero(std::span<const std::int16_t> estereo);

// Whether some 20 ms window of interleaved stereo at `taxa` holds a 1 kHz
// tone well above silence: RMS above `minimo` and 36 to 44 sign changes.
bool tem_tom_de_1khz(std::span<const std::int16_t> estereo, std::uint32_t taxa, double minimo = 2000);

}  // namespace qor::audio::testes

#pragma once
// One block of sound, and the builder that turns whatever a capture device
// delivered into one fixed 20 ms stereo block at 48 kHz.
#include <atomic>
#include <cstdint>
#include <vector>

#include "qor-audio/fila_de_amostras.hpp"

namespace qor::audio {

struct BlocoAudio {
  std::vector<std::int16_t> amostras;  // interleaved by frame
  std::uint32_t taxa = 0;              // frames per second
  std::uint16_t canais = 0;
  friend bool operator==(const BlocoAudio&, const BlocoAudio&) = default;
};

inline constexpr std::uint32_t kTaxaDoBloco = 48000;
inline constexpr std::uint16_t kCanaisDoBloco = 2;
inline constexpr std::size_t kAmostrasDoBloco = 1920;  // 960 frames, 20 ms

// Blocks that had to be completed with silence, over every capture source of
// the process since it started; never reset.
std::atomic<std::uint64_t>& contador_de_blocos_com_silencio();

// Waits (polling every 1 ms, without the lock) for 20 ms of the device's
// sound, for at most 200 ms, completes a short block with silence, keeps the
// first two channels (a mono device is doubled) and resamples to 48 kHz.
// Never fails: always 1,920 samples at 48 kHz stereo.
BlocoAudio montar_bloco(FilaDeAmostras& fila, std::uint32_t taxa, std::uint16_t canais);

}  // namespace qor::audio

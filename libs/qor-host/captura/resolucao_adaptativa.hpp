#pragma once
// The adaptive-resolution rule: at which scale (1, 2 or 4) a screen of
// largura × altura is encoded at the bitrate the network allows. A rate
// carries 0.045 bits a pixel at 30 frames a second; going back up to a
// larger size needs 1.7 times that budget, so the scale does not flap.
// Sides below 320 are never reduced, below 640 never quartered.
#include <cstdint>

namespace qor::host {

std::uint32_t escala_adaptativa(std::uint32_t largura, std::uint32_t altura, std::uint32_t escala_atual,
                                std::uint32_t alvo_kbps);

}  // namespace qor::host

#pragma once
// The one linear resampler every rate conversion goes through. Pure: each
// call stands alone, so a block's last output frames lean on its own last
// input frame (held; there is no look-ahead past the end).
#include <cstdint>
#include <span>
#include <vector>

namespace qor::audio {

// `amostras` interleaved with `canais` channels (0 is taken as 1); rates in
// frames per second. Equal rates give a copy of the input as it is; a
// trailing incomplete frame is otherwise ignored. A source rate of 0 gives
// nothing.
std::vector<std::int16_t> reamostrar(std::span<const std::int16_t> amostras, std::uint16_t canais, std::uint32_t de,
                                     std::uint32_t para);

}  // namespace qor::audio

#pragma once
// The picture size an H.264 stream announces, read from the first sequence
// parameter set of an Annex B access unit by our own reader: every read is
// bounds-checked, so a peer's unit can only yield a size or nothing.
#include <cstdint>
#include <optional>
#include <span>

#include "qor-video/dimensoes.hpp"

namespace qor::video {

// Nothing when the unit holds no SPS, the first one is malformed or cut
// short, or its cropped size is zero or has a side above 16384.
std::optional<Dimensoes> dimensoes_do_sps(std::span<const std::uint8_t> unidade);

}  // namespace qor::video

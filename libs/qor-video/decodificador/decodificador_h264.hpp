#pragma once
// The H.264 decoder on libavcodec's h264: low delay (a picture leaves with
// the unit that completes it), slice threads only (frame threads would hold
// pictures back). The size it is made with is a hint: the stream's SPS
// decides, so one made at 1280 × 720 decodes a 1080p stream.
#include <cstdint>
#include <expected>
#include <memory>

#include "qor-video/decodificador/decodificador.hpp"

namespace qor::video {

class DecodificadorH264 {
 public:
  static std::expected<std::unique_ptr<Decodificador>, ErroVideo> novo(std::uint32_t largura, std::uint32_t altura);
};

}  // namespace qor::video

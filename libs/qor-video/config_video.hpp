#pragma once
// What an encoder is made with. `validar` gives the first fault, in the
// order sizes, parity, bitrate, frame rate, as the invalid-configuration
// error.
#include <cstdint>
#include <expected>

#include "qor-video/erro_video.hpp"

namespace qor::video {

struct ConfigVideo {
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
  std::uint32_t bitrate_kbps = 0;
  std::uint32_t fps = 0;
  bool somente_hardware = false;

  std::expected<void, ErroVideo> validar() const;
};

}  // namespace qor::video

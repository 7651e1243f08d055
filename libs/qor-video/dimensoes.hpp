#pragma once
#include <cstdint>

namespace qor::video {

// A picture's size in pixels.
struct Dimensoes {
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
  friend bool operator==(const Dimensoes&, const Dimensoes&) = default;
};

}  // namespace qor::video

#pragma once
// A captured image. The pixels are rows from the top, `stride` bytes apart,
// four bytes a pixel in the order blue, green, red, unused (the X server's
// depth 24 at 32 bits per pixel). `dono` keeps the memory they live in alive:
// for a grab, the shared-memory segment the server wrote into, which the
// capturer reuses only once no Quadro holds it, so handing a Quadro around
// copies nothing. Copies share the pixels.
//
// A Quadro without pixels (empty `pixels`, or too few bytes for stride ×
// altura) is an image that lives elsewhere; the functions that read pixels
// treat it as having none.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qor::capture {

struct Dimensoes {
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
  friend bool operator==(const Dimensoes&, const Dimensoes&) = default;
};

struct Quadro {
  std::span<const std::uint8_t> pixels;
  std::chrono::steady_clock::time_point instante;  // steady clock at the grab
  std::uint32_t stride = 0;                        // bytes from one row to the next
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
  std::shared_ptr<const void> dono;

  // A Quadro owning `bytes`, rows `stride` bytes apart.
  static Quadro com_bytes(std::vector<std::uint8_t> bytes, std::uint32_t largura, std::uint32_t altura,
                          std::uint32_t stride, std::chrono::steady_clock::time_point instante = {});

  // Pixels that cover every row: stride ≥ largura × 4 and stride × altura
  // bytes present; a zero side has none.
  bool tem_pixels() const;
  // Row `y` (largura × 4 bytes); only when tem_pixels() and y < altura.
  const std::uint8_t* linha(std::uint32_t y) const { return pixels.data() + std::size_t{y} * stride; }
};

}  // namespace qor::capture

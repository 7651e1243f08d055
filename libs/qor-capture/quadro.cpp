/*
 * Builds images that own their bytes and tells whether an image's bytes cover all of its rows.
 */
#include "qor-capture/quadro.hpp"

namespace qor::capture {

Quadro Quadro::com_bytes(std::vector<std::uint8_t> bytes, std::uint32_t largura, std::uint32_t altura,
                         std::uint32_t stride, std::chrono::steady_clock::time_point instante) {
  // The vector reaches its final place on the heap before the span is taken, so copying or moving
  // the Quadro leaves `pixels` valid.
  auto dono = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  return Quadro{.pixels = std::span<const std::uint8_t>(*dono),
                .instante = instante,
                .stride = stride,
                .largura = largura,
                .altura = altura,
                .dono = dono};
}

bool Quadro::tem_pixels() const {
  if (largura == 0 || altura == 0) return false;
  if (std::uint64_t{stride} < std::uint64_t{largura} * 4) return false;
  return pixels.size() >= std::uint64_t{stride} * altura;
}

}  // namespace qor::capture

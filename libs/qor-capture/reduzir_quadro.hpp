#pragma once
// Downscaling for adaptive resolution.
#include <cstdint>

#include "qor-capture/quadro.hpp"

namespace qor::capture {

// largura / fator and altura / fator, each rounded down to an even number;
// a factor of 0 is taken as 1.
Dimensoes dimensoes_reduzidas(std::uint32_t largura, std::uint32_t altura, std::uint32_t fator);

// A new Quadro of `dimensoes_reduzidas` whose every pixel is the rounded mean
// ((sum + n / 2) / n) of a fator × fator block, each of the four bytes on its
// own; the columns and rows left over are dropped. The capture instant is
// kept. A Quadro without pixels gives one without pixels of size 0 × 0.
Quadro reduzir_quadro(const Quadro& quadro, std::uint32_t fator);

}  // namespace qor::capture

#pragma once
// Real H.264 streams for the decoder's tests: the synthetic desktop through
// our own encoder.
#include <cstdint>
#include <span>
#include <vector>

#include "qor-video/codificador/codificador.hpp"

namespace qor::video::testes {

// `quadros` frames of the scrolling desktop; the first is a keyframe.
std::vector<QuadroCodificado> codificar_fluxo(std::uint32_t largura, std::uint32_t altura, std::uint32_t quadros,
                                              std::uint32_t kbps = 5000);

// The type of each NAL unit of an Annex B unit, in order.
std::vector<int> tipos_de_nal(std::span<const std::uint8_t> unidade);

}  // namespace qor::video::testes

#pragma once
// BGRA → I420 (BT.601, limited range: what the encoder signals in its SPS).
// libyuv's "ARGB" is B, G, R, A in memory, which is the capture's order.
#include <cstddef>
#include <cstdint>

#include "qor-video/codificador/codificador.hpp"

namespace qor::video {

struct PlanosI420 {
  std::uint8_t* y;
  int passo_y;
  std::uint8_t* u;
  int passo_u;
  std::uint8_t* v;
  int passo_v;
};

// `imagem` must already be checked (conferir_imagem) and even-sized.
void bgra_para_i420(const ImagemBgra& imagem, const PlanosI420& destino);

}  // namespace qor::video

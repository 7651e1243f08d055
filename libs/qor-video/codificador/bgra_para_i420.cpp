/*
 * Hands a BGRA picture to libyuv, which writes the Y, U and V planes into the caller's buffers,
 * using the strides given.
 */
#include "qor-video/codificador/bgra_para_i420.hpp"

#include <libyuv/convert.h>

namespace qor::video {

void bgra_para_i420(const ImagemBgra& imagem, const PlanosI420& destino) {
  libyuv::ARGBToI420(imagem.pixels.data(), static_cast<int>(imagem.passo), destino.y, destino.passo_y, destino.u,
                     destino.passo_u, destino.v, destino.passo_v, static_cast<int>(imagem.largura),
                     static_cast<int>(imagem.altura));
}

}  // namespace qor::video

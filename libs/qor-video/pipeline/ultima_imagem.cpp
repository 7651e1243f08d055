/*
 * Keeps a packed copy of a picture and compares later ones with it, tile by tile. guardar drops
 * the source's row padding, so difere steps through the two pictures with different strides.
 */
#include "qor-video/pipeline/ultima_imagem.hpp"

#include <algorithm>
#include <cstring>

namespace qor::video {
namespace {
constexpr std::uint32_t kLadoDoBloco = 64;
}

bool UltimaImagem::difere(const ImagemBgra& imagem) const {
  if (pixels_.empty() || imagem.largura != largura_ || imagem.altura != altura_) return true;
  const std::size_t linha_guardada = std::size_t{largura_} * 4;
  for (std::uint32_t y0 = 0; y0 < altura_; y0 += kLadoDoBloco) {
    const std::uint32_t y1 = std::min(altura_, y0 + kLadoDoBloco);
    for (std::uint32_t x0 = 0; x0 < largura_; x0 += kLadoDoBloco) {
      // Tiles at the right edge may be narrower: for a width of 100 the second one compares 36
      // pixels, 144 bytes.
      const std::size_t bytes = std::size_t{std::min(largura_ - x0, kLadoDoBloco)} * 4;
      for (std::uint32_t y = y0; y < y1; ++y) {
        const std::uint8_t* nova = imagem.pixels.data() + y * imagem.passo + std::size_t{x0} * 4;
        const std::uint8_t* velha = pixels_.data() + y * linha_guardada + std::size_t{x0} * 4;
        if (std::memcmp(nova, velha, bytes) != 0) return true;
      }
    }
  }
  return false;
}

// Copies row by row because `passo` may exceed the packed row length.
void UltimaImagem::guardar(const ImagemBgra& imagem) {
  largura_ = imagem.largura;
  altura_ = imagem.altura;
  const std::size_t linha = std::size_t{largura_} * 4;
  pixels_.resize(linha * altura_);
  for (std::uint32_t y = 0; y < altura_; ++y)
    std::memcpy(pixels_.data() + y * linha, imagem.pixels.data() + y * imagem.passo, linha);
}

}  // namespace qor::video

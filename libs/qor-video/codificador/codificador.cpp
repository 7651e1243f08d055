/*
 * Checks that a borrowed picture has the encoder's size and enough bytes for every row, returning
 * a conversion error at the first mismatch.
 */
#include "qor-video/codificador/codificador.hpp"

#include <fmt/format.h>

namespace qor::video {

std::expected<void, ErroVideo> conferir_imagem(const ImagemBgra& imagem, Dimensoes esperadas) {
  if (imagem.pixels.empty())
    return std::unexpected(ErroVideo::conversao_de_quadro("o quadro não tem pixels na memória"));
  if (imagem.largura != esperadas.largura || imagem.altura != esperadas.altura)
    return std::unexpected(ErroVideo::conversao_de_quadro(
        fmt::format("quadro de {}x{}, mas o codificador é de {}x{}", imagem.largura, imagem.altura,
                    esperadas.largura, esperadas.altura)));
  // Widened before multiplying, so the row size is not computed in 32 bits.
  const std::size_t linha = std::size_t{imagem.largura} * 4;
  if (imagem.passo < linha)
    return std::unexpected(ErroVideo::conversao_de_quadro(
        fmt::format("passo de {} bytes, menor que uma linha de {} bytes", imagem.passo, linha)));
  // The last row needs no padding after it: 4x2 pixels with a step of 20 need 20 * 1 + 16 = 36
  // bytes, not 40.
  const std::size_t preciso = imagem.passo * (imagem.altura - 1) + linha;
  if (imagem.pixels.size() < preciso)
    return std::unexpected(ErroVideo::conversao_de_quadro(
        fmt::format("{} bytes de pixels, mas {}x{} com passo {} exige {}", imagem.pixels.size(), imagem.largura,
                    imagem.altura, imagem.passo, preciso)));
  return {};
}

}  // namespace qor::video

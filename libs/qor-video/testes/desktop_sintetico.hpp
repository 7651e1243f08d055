#pragma once
// Desktop-like BGRA pictures for the tests and the benchmark: a page of
// text-like glyph rows on white that scrolls one line a frame, with a
// gradient box that moves across it. Deterministic: frame n is always the
// same picture.
#include <cstdint>
#include <vector>

#include "qor-video/codificador/codificador.hpp"

namespace qor::video::testes {

class DesktopSintetico {
 public:
  DesktopSintetico(std::uint32_t largura, std::uint32_t altura);

  // Draws frame `n` into the picture and returns it.
  const ImagemBgra& quadro(std::uint32_t n);
  const ImagemBgra& atual() const { return imagem_; }

 private:
  std::uint32_t largura_;
  std::uint32_t altura_;
  std::vector<std::uint8_t> pagina_;  // the text page, taller than the screen
  std::uint32_t altura_da_pagina_;
  std::vector<std::uint8_t> pixels_;
  ImagemBgra imagem_;
};

// A picture of one colour (B, G, R).
std::vector<std::uint8_t> cor_solida(std::uint32_t largura, std::uint32_t altura, std::uint8_t b, std::uint8_t g,
                                     std::uint8_t r);
inline ImagemBgra imagem_de(const std::vector<std::uint8_t>& pixels, std::uint32_t largura, std::uint32_t altura) {
  return ImagemBgra{pixels, std::size_t{largura} * 4, largura, altura};
}

}  // namespace qor::video::testes

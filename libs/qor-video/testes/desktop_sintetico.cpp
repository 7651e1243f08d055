/*
 * Draws a text-like page once, twice as tall as the screen, then makes each frame by copying a
 * window of it and painting a gradient box on top. Everything derives from the frame number and an
 * integer hash, so frames can be asked for in any order.
 */
#include "qor-video/testes/desktop_sintetico.hpp"

#include <algorithm>
#include <cstring>

namespace qor::video::testes {
namespace {

constexpr std::uint32_t kAlturaDaLinha = 18;
constexpr std::uint32_t kLarguraDoGlifo = 9;

std::uint32_t misturar(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

// Dark glyph strokes in cells of 9 × 18, words of 2 to 8 cells, ragged line
// ends: what a page of small text looks like to an encoder.
bool tinta(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t linha = y / kAlturaDaLinha;
  const std::uint32_t coluna = x / kLarguraDoGlifo;
  const std::uint32_t gx = x % kLarguraDoGlifo;
  const std::uint32_t gy = y % kAlturaDaLinha;
  // Leaves a blank margin around the strokes in each cell.
  if (gy < 4 || gy > 14 || gx < 1 || gx > 7) return false;
  if (coluna < 4 || coluna > 40 + misturar(linha) % 160) return false;
  if (misturar(linha * 7919 + coluna / 3) % 6 == 0 && misturar(coluna + linha) % 3 == 0) return false;  // spaces
  const std::uint32_t glifo = misturar(linha * 65537 + coluna);
  // The 6 × 7 stroke grid gives indexes 0 to 41, which wrap at the hash's 32 bits. Two bits must
  // both be set, so roughly a quarter of the grid is ink.
  const std::uint32_t bit = (gy - 4) / 2 * 7 + (gx - 1);
  return ((glifo >> (bit % 32)) & 1) != 0 && ((glifo >> ((bit + 11) % 32)) & 1) != 0;
}

}  // namespace

DesktopSintetico::DesktopSintetico(std::uint32_t largura, std::uint32_t altura)
    : largura_(largura), altura_(altura), altura_da_pagina_(altura * 2) {
  pagina_.resize(std::size_t{largura_} * altura_da_pagina_ * 4);
  for (std::uint32_t y = 0; y < altura_da_pagina_; ++y)
    for (std::uint32_t x = 0; x < largura_; ++x) {
      std::uint8_t* p = &pagina_[(std::size_t{y} * largura_ + x) * 4];
      const bool t = tinta(x, y);
      p[0] = t ? 40 : 250;
      p[1] = t ? 30 : 250;
      p[2] = t ? 20 : 252;
      p[3] = 255;
    }
  pixels_.resize(std::size_t{largura_} * altura_ * 4);
  // quadro writes only to pixels_ and returns this picture, so it relies on it viewing that
  // buffer, which must not be resized afterwards.
  imagem_ = ImagemBgra{pixels_, std::size_t{largura_} * 4, largura_, altura_};
}

const ImagemBgra& DesktopSintetico::quadro(std::uint32_t n) {
  const std::size_t linha = std::size_t{largura_} * 4;
  // The remainder is below altura_, so the window stays inside the page. At a height of 720 the
  // scroll starts over at frame 40.
  const std::uint32_t deslocamento = (n * kAlturaDaLinha) % (altura_da_pagina_ - altura_);
  std::memcpy(pixels_.data(), pagina_.data() + deslocamento * linha, linha * altura_);
  const std::uint32_t lado_x = std::min(320u, largura_ / 3);
  const std::uint32_t lado_y = std::min(200u, altura_ / 3);
  // The remainder keeps the whole box on screen: with a width of 1280 the box is 320 wide and x0
  // stays below 960.
  const std::uint32_t x0 = (n * 8) % (largura_ - lado_x);
  const std::uint32_t y0 = (n * 4) % (altura_ - lado_y);
  for (std::uint32_t y = 0; y < lado_y; ++y)
    for (std::uint32_t x = 0; x < lado_x; ++x) {
      std::uint8_t* p = &pixels_[(std::size_t{y0 + y} * largura_ + x0 + x) * 4];
      p[0] = static_cast<std::uint8_t>(255 * x / lado_x);
      p[1] = static_cast<std::uint8_t>(255 * y / lado_y);
      p[2] = static_cast<std::uint8_t>((n * 3 + x + y) & 0xFF);
      p[3] = 255;
    }
  return imagem_;
}

std::vector<std::uint8_t> cor_solida(std::uint32_t largura, std::uint32_t altura, std::uint8_t b, std::uint8_t g,
                                     std::uint8_t r) {
  std::vector<std::uint8_t> pixels(std::size_t{largura} * altura * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = b;
    pixels[i + 1] = g;
    pixels[i + 2] = r;
    pixels[i + 3] = 255;
  }
  return pixels;
}

}  // namespace qor::video::testes

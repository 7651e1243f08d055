#pragma once
// The colour blocks the scene's test client paints on the host display, in a
// grid of 4 columns by 2 rows over the whole screen. The end-to-end test reads
// them back on the viewer's display, so both sides share this one table.
#include <array>
#include <cstdint>

namespace qor::cena {

struct Cor {
  std::uint8_t r, g, b;
};

inline constexpr int kColunas = 4;
inline constexpr int kLinhas = 2;

// Saturated colours far apart from each other, so a lossy codec cannot turn
// one into another.
inline constexpr std::array<Cor, kColunas * kLinhas> kCores{{
    {230, 30, 30}, {30, 200, 30}, {30, 60, 230}, {240, 220, 30},
    {30, 210, 220}, {220, 40, 210}, {250, 250, 250}, {120, 60, 20},
}};

struct Retangulo {
  int x, y, largura, altura;
};

// Block `i` (row-major) of a screen of the given size.
inline Retangulo bloco(int i, int largura, int altura) {
  const int w = largura / kColunas, h = altura / kLinhas;
  return {(i % kColunas) * w, (i / kColunas) * h, w, h};
}

}  // namespace qor::cena

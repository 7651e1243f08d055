#pragma once
// Decoded 4:2:0 pictures to packed RGB and RGBA.
//
// Two RGBA paths with the same checks in front: `quadro_para_rgba` is the
// exact BT.601 integer form (limited range, >> 8) that PPM files and the
// tests' expected bytes use; `quadro_para_rgba_da_tela` runs libyuv's SIMD
// rows for pictures of even width and height and is what the tab gets,
// because the display converts every frame at up to 60 fps and the scalar
// form is many times slower, while libyuv differs from it by a level or two,
// which cannot be seen. Odd sizes go through the exact form.
//
// A picture is refused (QuadroInconsistente) when it has a zero side, a side
// of 1 (its chroma planes are empty), or planes shorter than its size needs.
// Sizes are computed in 64 bits. Pure functions, any thread.
#include <cstdint>
#include <expected>
#include <vector>

#include "qor-video/decodificador/decodificador.hpp"
#include "qor-viewer/erro_do_viewer.hpp"

namespace qor::viewer {

// largura × altura × 3 bytes, R, G, B per pixel, rows top to bottom.
std::expected<std::vector<std::uint8_t>, ErroDoViewer> quadro_para_rgb(const video::QuadroDecodificado& q);
// largura × altura × 4 bytes, R, G, B, 255 per pixel.
std::expected<std::vector<std::uint8_t>, ErroDoViewer> quadro_para_rgba(const video::QuadroDecodificado& q);
// The same layout as quadro_para_rgba, through libyuv when both sides are even.
std::expected<std::vector<std::uint8_t>, ErroDoViewer> quadro_para_rgba_da_tela(const video::QuadroDecodificado& q);

}  // namespace qor::viewer

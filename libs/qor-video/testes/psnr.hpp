#pragma once
// How close a decoded picture is to the BGRA it came from, plane by plane,
// against our own BT.601 limited-range conversion (not libyuv's), so a wrong
// matrix, range, plane order or stride anywhere on the way shows as a low
// figure.
#include "qor-video/codificador/codificador.hpp"
#include "qor-video/decodificador/decodificador.hpp"

namespace qor::video::testes {

struct PsnrYuv {
  double y = 0;
  double u = 0;
  double v = 0;
};

PsnrYuv psnr_bt601(const ImagemBgra& origem, const QuadroDecodificado& decodificado);

}  // namespace qor::video::testes

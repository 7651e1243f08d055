#pragma once
// One pointer shape as the host reads it: largura × altura pixels, rows from
// the top, four bytes a pixel (alpha, red, green, blue), in standard base64
// with padding. The codec carries the text unchanged; the capture side
// encodes it.
#include <cstdint>
#include <string>

#include "qor-json/tipos.hpp"

namespace qor::control {

struct FormaCursor {
  std::uint16_t largura = 0;
  std::uint16_t altura = 0;
  std::uint16_t hotspot_x = 0;  // the column that sits at the pointer's position, from 0 at the left
  std::uint16_t hotspot_y = 0;  // the row, from 0 at the top
  std::string pixels_argb_b64;

  friend bool operator==(const FormaCursor&, const FormaCursor&) = default;
};

}  // namespace qor::control

template <>
struct qor::json::Registro<qor::control::FormaCursor> {
  using T = qor::control::FormaCursor;
  static constexpr std::string_view nome = "FormaCursor";
  static constexpr auto campos =
      std::tuple{campo("largura", &T::largura), campo("altura", &T::altura), campo("hotspot_x", &T::hotspot_x),
                 campo("hotspot_y", &T::hotspot_y), campo("pixels_argb_b64", &T::pixels_argb_b64)};
};

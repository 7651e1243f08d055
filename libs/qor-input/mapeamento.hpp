#pragma once
// From a position in the viewer's drawing area, which shows the captured
// host area scaled to fit and centred, to a point of the host's virtual
// desktop: the scale and the margins undone, the result clamped to the
// captured area (a margin point lands on its nearest edge, never on another
// screen) and shifted by the area's origin. No size is ever 0.
#include <cstdint>
#include <expected>
#include <utility>

#include "qor-input/erro_entrada.hpp"

namespace qor::input {

class Mapeamento {
 public:
  // The viewer's size is checked first ("área do viewer é zero"), then the
  // host's ("resolução do host é zero").
  static std::expected<Mapeamento, ErroEntrada> novo(std::uint32_t viewer_largura, std::uint32_t viewer_altura,
                                                     std::uint32_t host_largura, std::uint32_t host_altura,
                                                     std::int32_t host_x, std::int32_t host_y);

  // A refusal leaves the mapping as it was.
  std::expected<void, ErroEntrada> tamanho_do_viewer(std::uint32_t largura, std::uint32_t altura);
  std::expected<void, ErroEntrada> geometria_do_host(std::uint32_t largura, std::uint32_t altura, std::int32_t x,
                                                     std::int32_t y);

  std::pair<std::int32_t, std::int32_t> mapear_coordenadas(std::int32_t x, std::int32_t y) const;

 private:
  Mapeamento() = default;
  std::uint32_t viewer_largura_ = 1;
  std::uint32_t viewer_altura_ = 1;
  std::uint32_t host_largura_ = 1;
  std::uint32_t host_altura_ = 1;
  std::int32_t host_x_ = 0;
  std::int32_t host_y_ = 0;
};

}  // namespace qor::input

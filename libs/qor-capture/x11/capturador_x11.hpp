#pragma once
#include <expected>
#include <memory>
#include <string_view>

#include "qor-capture/capturador.hpp"

namespace qor::capture::x11 {

// The capturer of X display `display` ("" for $DISPLAY), on the first output
// `telas` lists. Grabs with XShm into pooled segments; waits for XDamage
// reports on the root, ignoring damage outside the selected output.
std::expected<std::unique_ptr<Capturador>, ErroCaptura> abrir_captura_x11(std::string_view display);

}  // namespace qor::capture::x11

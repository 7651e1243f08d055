#pragma once
#include <expected>
#include <memory>
#include <string_view>

#include "qor-capture/fonte_cursor.hpp"

namespace qor::capture::x11 {

// Readings from XFixesGetCursorImage on its own connection to `display`
// ("" for $DISPLAY): position in root coordinates, the serial cut to 32 bits
// (0 when every pixel is transparent), the shape as bytes A, R, G, B. A lost
// connection is opened again at the next reading.
std::expected<std::unique_ptr<FonteCursor>, ErroCaptura> abrir_cursor_x11(std::string_view display);

}  // namespace qor::capture::x11

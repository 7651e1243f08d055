#pragma once
// The cursor source: readings of the pointer's position and shape. One
// thread owns a source (it holds its own display connection).
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "qor-capture/erro_captura.hpp"
#include "qor-control/forma_cursor.hpp"

namespace qor::capture {

struct AmostraDoCursor {
  // Present only when the shape changed since the previous reading.
  std::optional<control::FormaCursor> forma;
  std::int32_t x = 0;  // desktop coordinates
  std::int32_t y = 0;
  // Identifies the shape in use; 0 when no cursor is showing (then no shape).
  std::uint32_t serial = 0;
};

class FonteCursor {
 public:
  virtual ~FonteCursor() = default;
  // A failed query: "falha na captura: GetCursorInfo falhou".
  virtual std::expected<AmostraDoCursor, ErroCaptura> ler() = 0;
};

// The cursor of this machine's display ($DISPLAY).
std::expected<std::unique_ptr<FonteCursor>, ErroCaptura> abrir_cursor();

}  // namespace qor::capture

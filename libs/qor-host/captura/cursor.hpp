#pragma once
// Which cursor message the viewer gets for each cursor reading. The session
// loop keeps one `EstadoDoCursor` for the whole session; whenever the
// captured screen's geometry changes it sets the rectangle and clears the
// three flags, so the next reading inside the screen is sent again, with
// its shape when the reading carries one.
#include <cstdint>
#include <optional>

#include "qor-capture/fonte_cursor.hpp"
#include "qor-control/controle.hpp"
#include "qor-control/forma_cursor.hpp"
#include "qor-proto/evento.hpp"

namespace qor::host {

struct EstadoDoCursor {
  bool posicao_enviada = false;  // and the next three hold it
  std::int32_t ultimo_x = 0;
  std::int32_t ultimo_y = 0;
  std::uint32_t ultimo_serial = 0;
  bool forma_enviada = false;  // and `serial_da_forma` holds its serial
  std::uint32_t serial_da_forma = 0;
  // The captured screen, in the cursor's (desktop) coordinates.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t largura = 0;
  std::int32_t altura = 0;
  bool oculto = false;  // CursorOculto was sent and the cursor has not come back

  // The rectangle of `tela`, nothing sent, not hidden.
  static EstadoDoCursor para_a_tela(const proto::GeometriaDaTela& tela);
  void mudar_de_tela(const proto::GeometriaDaTela& tela);
};

// One reading of the cursor source.
using capture::AmostraDoCursor;

// `Controle::Cursor` (position in desktop coordinates, the shape only the
// first time its serial is sent), `Controle::CursorOculto` once when the
// cursor leaves the screen, or nothing.
std::optional<control::Controle> mensagem_de_cursor(EstadoDoCursor& estado, AmostraDoCursor amostra);

}  // namespace qor::host

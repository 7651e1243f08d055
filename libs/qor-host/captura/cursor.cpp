#include "qor-host/captura/cursor.hpp"

#include <limits>

namespace qor::host {
namespace {

// A rectangle reaching past the 32-bit limit ends at the limit.
std::int32_t somar_saturando(std::int32_t a, std::int32_t b) {
  std::int64_t s = std::int64_t{a} + b;
  if (s > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (s < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(s);
}

std::int32_t como_i32(std::uint32_t v) {
  return v > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(v);
}

}  // namespace

EstadoDoCursor EstadoDoCursor::para_a_tela(const proto::GeometriaDaTela& tela) {
  EstadoDoCursor e;
  e.mudar_de_tela(tela);
  return e;
}

void EstadoDoCursor::mudar_de_tela(const proto::GeometriaDaTela& tela) {
  x = tela.x;
  y = tela.y;
  largura = como_i32(tela.largura);
  altura = como_i32(tela.altura);
  posicao_enviada = false;
  forma_enviada = false;
  oculto = false;
}

std::optional<control::Controle> mensagem_de_cursor(EstadoDoCursor& e, AmostraDoCursor a) {
  using control::Controle;
  const bool dentro = a.x >= e.x && a.y >= e.y && a.x < somar_saturando(e.x, e.largura) &&
                      a.y < somar_saturando(e.y, e.altura);
  if (!dentro) {
    if (e.oculto) return std::nullopt;
    e.oculto = true;
    e.posicao_enviada = false;
    return Controle{Controle::CursorOculto{}};
  }
  e.oculto = false;
  if (e.posicao_enviada && e.ultimo_x == a.x && e.ultimo_y == a.y && e.ultimo_serial == a.serial)
    return std::nullopt;
  e.posicao_enviada = true;
  e.ultimo_x = a.x;
  e.ultimo_y = a.y;
  e.ultimo_serial = a.serial;
  Controle::Cursor cursor{a.x, a.y, a.serial, std::nullopt};
  if (a.forma && !(e.forma_enviada && e.serial_da_forma == a.serial)) {
    e.forma_enviada = true;
    e.serial_da_forma = a.serial;
    cursor.forma = std::move(a.forma);
  }
  return Controle{std::move(cursor)};
}

}  // namespace qor::host

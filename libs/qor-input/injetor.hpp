#pragma once
// The injection back end: synthetic keyboard and mouse events of the
// machine's display. One implementation per platform, made by
// `criar_injetor`; every operation but `digita_texto` gives success or the
// error. An injector belongs to one thread at a time (the host's input
// thread); none is safe to share.
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "qor-input/erro_entrada.hpp"
#include "qor-input/teclas.hpp"

namespace qor::input {

using ResultadoDeEntrada = std::expected<void, ErroEntrada>;

class Injetor {
 public:
  virtual ~Injetor() = default;

  // Virtual-desktop pixels.
  virtual ResultadoDeEntrada mover_mouse(std::int32_t x, std::int32_t y) = 0;
  virtual ResultadoDeEntrada mover_mouse_relativo(std::int32_t dx, std::int32_t dy) = 0;
  virtual ResultadoDeEntrada botao_mouse(MouseButton botao, bool pressionado) = 0;
  // Wheel steps; positive dy turns away from the user, positive dx right.
  virtual ResultadoDeEntrada rolar(std::int32_t dx, std::int32_t dy) = 0;
  // Whether `texto` types literal text.
  virtual bool digita_texto() = 0;
  virtual ResultadoDeEntrada tecla(Key tecla, bool pressionada) = 0;
  virtual ResultadoDeEntrada texto(std::string_view utf8) = 0;
  // Called after every applied event: pushes what was injected out.
  virtual ResultadoDeEntrada concluir() = 0;
};

// The machine's back end, when its display can be reached and has a size.
std::expected<std::unique_ptr<Injetor>, ErroEntrada> criar_injetor();

}  // namespace qor::input

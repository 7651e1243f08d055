#pragma once
// The platform seam under the injection records: what plays them on the
// machine's display. One object belongs to one thread at a time.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "qor-input/injetor.hpp"
#include "qor-input/registros/registro.hpp"

namespace qor::input {

// How much of a batch reached the display, and when not all of it, why:
// an errno or an X error by name with its code ("EPIPE(32)", "BadValue(2)").
struct Entrega {
  std::uint32_t aceitos = 0;
  std::string erro;
};

class EnviadorDeRegistros {
 public:
  virtual ~EnviadorDeRegistros() = default;

  // Read afresh on every call, so a change of screens counts at once.
  virtual TelaVirtual tela_virtual() = 0;
  // (Re)reaches the display that takes the input; the refusal's text.
  virtual std::expected<void, std::string> anexar() = 0;
  // Plays the records in order, stopping at the first that fails.
  virtual Entrega enviar(std::span<const Registro> registros) = 0;
  // For log lines only.
  virtual std::optional<std::string> nome_do_desktop_da_thread() = 0;
  virtual std::optional<std::string> nome_do_desktop_de_entrada() = 0;
  virtual bool digita_texto() = 0;
  virtual ResultadoDeEntrada concluir() = 0;
  // Whether the display has a place for the key (a key it lacks is refused
  // before anything is sent).
  virtual bool tecla_disponivel(Key) { return true; }
};

}  // namespace qor::input

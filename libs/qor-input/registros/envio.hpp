#pragma once
// The one path every batch of records takes to the display. It keeps the
// sender attached to the display that takes the input: it re-attaches before
// sending when 250 ms have passed since its last attempt, and at once (with
// one resend of the whole batch) after a send that was not fully accepted.
// A run of failing attachments is logged once, its end once.
//
// Attachment states: reaching --failed attempt (warning)--> failing
//                    failing --successful attempt (info)--> reaching
// The immediate retry after a short send never changes the state.
#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include "qor-input/registros/enviador.hpp"

namespace qor::input {

using RelogioMonotonico = std::function<std::chrono::steady_clock::time_point()>;

class EnvioDeEntrada {
 public:
  // `enviador` must outlive this object.
  explicit EnvioDeEntrada(EnviadorDeRegistros& enviador, RelogioMonotonico relogio = std::chrono::steady_clock::now);

  ResultadoDeEntrada enviar_input(std::span<const Registro> registros);

 private:
  EnviadorDeRegistros& enviador_;
  RelogioMonotonico relogio_;
  std::optional<std::chrono::steady_clock::time_point> ultima_tentativa_de_anexar_;
  bool anexo_falhando_ = false;
};

}  // namespace qor::input

#pragma once
// The window toolkit's own input of one frame as events for the host: the
// third keyboard path (used when the capture threads deliver no key) and
// the pointer buttons, the wheel and the focus changes, which always come
// from here. Pure functions of the frame's event list.
#include <cstdint>
#include <optional>
#include <vector>

#include "qor-app/tela/janela.hpp"
#include "qor-proto/input_event.hpp"
#include "qor-proto/key.hpp"

namespace qor::app {

// The toolkit's key as a Key; none for keys that are not sent.
std::optional<proto::Key> tecla_do_toolkit(int tecla);
// Space, the eleven punctuation keys, the digits and the letters.
bool tecla_de_texto(proto::Key tecla);

// Appends one event, built in place: a copied temporary trips g++'s
// uninitialised-use warning on the text alternative.
template <class T>
void acrescentar(std::vector<proto::InputEvent>& lista, T evento) {
  lista.emplace_back();
  lista.back().v.template emplace<T>(std::move(evento));
}

// A coordinate as the host gets it: toward zero, not-a-number as 0, clamped
// to 32 bits.
std::int32_t para_i32(float valor);

// Appends what the frame's events give: typed text and key presses only
// while neither `chat_focado` nor `raw_entregando`; releases always; a
// button press only with the pointer over the picture; ReleaseAll on focus
// changes; then the wheel at one step per line.
void converter_eventos_da_janela(const std::vector<EventoDeEntrada>& eventos, bool chat_focado, bool raw_entregando,
                                 bool ponteiro_na_imagem, std::vector<proto::InputEvent>& saida);

}  // namespace qor::app

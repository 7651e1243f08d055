#pragma once
// Applying the viewer's input events on the host: absolute positions mapped
// to the host's desktop, every event through the injector, held keys and
// buttons recorded only once the injection reported them done, and one
// `concluir` after each event that went through. All on the one thread that
// owns the injector.
#include "qor-input/injetor.hpp"
#include "qor-input/mapeamento.hpp"
#include "qor-input/pressionados.hpp"

namespace qor::input {

// A failed step returns its error at once: the sets stay as they were and
// `concluir` is not called.
ResultadoDeEntrada aplicar_evento(Injetor& injetor, Pressionados& pressionados, const Mapeamento& mapeamento,
                                  proto::InputEvent evento);

// Releases every held button and key in release order, then the eight
// modifiers whatever was held; failures are logged and never stop the sweep.
// Only `concluir` can fail it.
ResultadoDeEntrada soltar_pendentes(Injetor& injetor, Pressionados& pressionados);

}  // namespace qor::input

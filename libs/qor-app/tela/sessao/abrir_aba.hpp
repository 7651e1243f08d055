#pragma once
// Opening a session tab for a peer: its place in the strip, its three
// bounded channels (events 8, input 256, commands 32, made on the window
// loop's executor), the keyboard capture for it, the catalogue touch, and
// the command that asks the window loop to start its viewer session.
#include "qor-base/canal.hpp"
#include "qor-proto/input_event.hpp"
#include "qor-proto/peer_id.hpp"

namespace qor::app {

struct Aplicativo;

inline constexpr std::size_t kCapacidadeDeEventosDaAba = 8;
inline constexpr std::size_t kCapacidadeDeEntradaDaAba = 256;
inline constexpr std::size_t kCapacidadeDeComandosDaAba = 32;

void abrir_aba_de_sessao(Aplicativo& app, proto::PeerId peer);

// Restarts the keyboard capture (Raw Input and the hook) for the active
// tab: its keys then go to that tab's input channel while its link is up.
// Without a hook there is no forwarding thread and the toolkit's own key
// events carry the keys.
void ligar_teclado_a_aba_ativa(Aplicativo& app);

}  // namespace qor::app

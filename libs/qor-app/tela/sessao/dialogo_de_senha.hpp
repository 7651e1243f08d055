#pragma once
// The dialog that asks for a machine's password again after the session of
// the last opened tab reported a wrong one. Drawn over the window, centred,
// while the frame update holds a peer for it; it keeps nothing of its own.
#include "qor-app/tela/conexao/senha_digitada.hpp"
#include "qor-proto/peer_id.hpp"

namespace qor::app {

struct RespostaDoDialogo {
  bool confirmar = false;
  bool cancelar = false;
};

RespostaDoDialogo dialogo_de_senha(proto::PeerId peer, SenhaDigitada& senha);

// Wipes the toolkit's own copy of the text field being edited (its wide and
// narrow buffers and its undo record) and lets go of the field, so the next
// edit starts from our buffer.
void apagar_edicao_do_toolkit();

}  // namespace qor::app

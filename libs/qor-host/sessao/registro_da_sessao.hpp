#pragma once
// The session's bookkeeping: every audited action goes to the window first
// and then to the machine's trail, so the window sees it even when the trail
// cannot be written; neither ever fails towards the caller. Callable from any
// thread; never waits (the event channel is unbounded).
#include "qor-host/sessao/parametros_da_sessao.hpp"
#include "qor-session/auditoria.hpp"

namespace qor::host {

// A failed trail write is logged at ERROR under qor_host::sessao and
// otherwise ignored. The trail's lock is held only for the write.
void registrar_evento_da_sessao(const ParametrosDaSessao& p, const session::AcaoAuditada& acao);

// Dropped without a word when the session has no window or the window is gone.
void enviar_evento_a_janela(const ParametrosDaSessao& p, EventoDaSessao evento);

}  // namespace qor::host

#pragma once
// What the window loop tells the window about its signalling connection,
// the account and the organisation, one value per item of its channel, and
// how a frame applies each to the record.
#include "qor-app/laco/evento_da_janela.hpp"

namespace qor::app {

struct Aplicativo;

// Texts from the network (status, failures, names) become the status line
// and notices as they are; the overlay never formats them.
void tratar_evento_da_janela(Aplicativo& app, EventoDaJanela evento);

}  // namespace qor::app

#pragma once
// `qorbridge --agente`: one async runtime, run by one thread per core, that
// runs the agent until it fails. Gives the exit code.
#include "qor-app/agente/estado_do_agente.hpp"

namespace qor::app {

// `iniciar` starts each hosted session's task; `servir_ajudante` serves the
// privileged helper's socket.
int rodar_papel_do_agente(IniciarSessao iniciar, ServirAjudante servir_ajudante);

}  // namespace qor::app

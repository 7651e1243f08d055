#pragma once
// The agent while one signalling connection lives: it answers connection
// requests by its checks, hosts one session at a time, counts wrong
// passwords against their origin, and lets a hosted session outlive a lost
// connection or a lost viewer through the server's resume protocol. One task
// owning one event channel, fed by the signalling receiver and by the hosted
// session's end. Returns when the connection is gone. Log target
// qorbridge::agente.
#include <boost/asio/awaitable.hpp>

#include "qor-app/agente/estado_do_agente.hpp"

namespace qor::app {

boost::asio::awaitable<void> laco_de_sessoes_do_agente(MeiosDoAgente& meios, EstadoDoAgente& estado,
                                                       transport::Sinalizacao sinalizacao,
                                                       transport::ReceptorDeSinalizacao eventos);

// Why the agent refuses this viewer whatever else holds: the blocked list
// first, then an organisation that wants a person to approve.
std::optional<std::string> motivo_de_recusa(const std::vector<proto::PeerId>& bloqueados,
                                            const std::optional<proto::Politicas>& politicas, proto::PeerId viewer);

}  // namespace qor::app

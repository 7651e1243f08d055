#pragma once
// The session task the program hosts with, the agent and the window alike:
// the host library's own.
#include "qor-app/hospedagem/sessao_hospedada.hpp"

namespace qor::app {

boost::asio::awaitable<ResultadoDaSessao> atender_no_host(host::ParametrosDaSessao parametros,
                                                          transport::Sinalizacao sinalizacao,
                                                          Receptor<proto::RelayPayload> relays);

}  // namespace qor::app

#pragma once
// Everything the host says to the viewer goes through here: encoded, checked
// against the control channel's ceiling and sent whole. A message that cannot
// leave (unencodable, or longer than the ceiling) is dropped with a log line
// instead of ending the session, so one large clipboard or picture cannot
// break it; the caller learns it was dropped, so it never audits a message
// the viewer never got.
#include <expected>

#include <boost/asio/awaitable.hpp>

#include "qor-control/controle.hpp"
#include "qor-host/erro_do_host.hpp"
#include "qor-transport/canal_de_controle.hpp"

namespace qor::host {

enum class EnvioAoViewer { Enviada, Descartada };

// Logs under qor_host::sessao. A failed send is the transport variant of
// `ErroDoHost` ("erro de transporte: ..."). `mensagem` must outlive the call.
boost::asio::awaitable<std::expected<EnvioAoViewer, ErroDoHost>> enviar_controle_ao_viewer(
    transport::CanalDeControle& canal, const control::Controle& mensagem);

}  // namespace qor::host

#pragma once
// The session's frame sender: takes the video source's encoded frames off
// their channel and hands them, one at a time and in order, to the video
// sender; a send that fails loses that frame alone (WARN under
// qor_host::sessao). Ends once every sender of the channel is gone and what
// was queued is sent. Dropping the task (or the receiver) releases a capture
// thread waiting for room with a keyframe.
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-host/captura/quadro_da_captura.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"

namespace qor::host {

boost::asio::awaitable<void> enviar_quadros(std::shared_ptr<transport::EnvioDeVideo> envio,
                                            Receptor<QuadroDaCaptura> quadros);

}  // namespace qor::host

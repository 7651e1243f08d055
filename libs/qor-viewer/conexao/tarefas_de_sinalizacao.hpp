#pragma once
// The two readers of the signalling events once the set-up leaves them:
// - `encaminhar_eventos` (a QUIC attempt) copies every relay payload into
//   the payload channel and every event but the QUIC relays into the event
//   channel, so a fallback to WebRTC still finds the offer's answer and the
//   candidates; with both receivers gone it drains the stream until it ends;
// - `vigiar_sinalizacao_webrtc` (the WebRTC path) feeds the host's SDP and
//   ICE relays into the peer connection, one after the other, until the
//   session closes, the signalling connection drops or the stream ends.
// Both run detached on the async runtime and outlive the set-up; neither
// compares session IDs.
#include <memory>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-proto/relay_payload.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"

namespace qor::viewer {

inline constexpr std::string_view kAlvoConexao = "qor_viewer::conexao";

struct SaidasDoSeparador {
  Receptor<proto::RelayPayload> payloads;
  transport::ReceptorDeSinalizacao eventos;
};

boost::asio::awaitable<void> encaminhar_eventos(transport::ReceptorDeSinalizacao stream,
                                                Remetente<proto::RelayPayload> payloads,
                                                Remetente<transport::EventoDeSinalizacao> eventos);

// Starts the splitter, detached, and hands back its two receivers.
SaidasDoSeparador iniciar_separador(const boost::asio::any_io_executor& executor,
                                    transport::ReceptorDeSinalizacao stream);

boost::asio::awaitable<void> vigiar_sinalizacao_webrtc(std::shared_ptr<transport::PeerWebRtc> peer,
                                                       transport::ReceptorDeSinalizacao stream);

// Starts the watcher; the set-up detaches the handle.
Tarefa iniciar_vigia(const boost::asio::any_io_executor& executor, std::shared_ptr<transport::PeerWebRtc> peer,
                     transport::ReceptorDeSinalizacao stream);

}  // namespace qor::viewer

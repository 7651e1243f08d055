#pragma once
// The host's side of WebRTC signalling for one session: the viewer offers,
// the host answers. The pump takes the session's relay payloads one at a
// time, in arrival order (the next is not read before the current one is
// done, its awaits on the WebRTC stack included), and applies each to the
// session's peer; candidates that come before the offer wait in the peer and
// are added right after the offer's remote description is set.
//
// Start it once per WebRTC session, right after the peer and its tracks exist
// and before waiting for the control data channel. It ends when every sender
// of the payload channel is gone; the session task may also cancel it between
// payloads without losing anything. No failure ends it: each is logged and
// the next payload is read.
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-proto/relay_payload.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"

namespace qor::host {

// Logs its own lines under qor_host::sessao and the payloads' under
// qor_transport::peer.
boost::asio::awaitable<void> bombear_sinalizacao_da_sessao(std::shared_ptr<transport::PeerWebRtc> peer,
                                                          Receptor<proto::RelayPayload> payloads);

}  // namespace qor::host

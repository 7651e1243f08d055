#pragma once
// The viewer's side of the WebRTC media: receive-only video and audio in the
// offer, and their whole frames on two bounded channels. A frame that finds
// its channel full is dropped; the stream goes on.
#include <cstddef>
#include <expected>
#include <utility>

#include "qor-base/canal.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/midia/midia_quic_ordenacao.hpp"
#include "qor-transport/midia/midia_quic_recepcao.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"

namespace qor::transport {

struct TracksRecebidas {
  Receptor<QuadroRecebido> video;  // H.264 access units, 90 kHz timestamps
  Receptor<AudioRecebido> audio;   // Opus packets, 48 kHz timestamps
};

// Before `enviar_offer`. Capacities below 1 count as 1.
std::expected<TracksRecebidas, ErroDeTransporte> receber_tracks(PeerWebRtc& peer, std::size_t capacidade_video,
                                                               std::size_t capacidade_audio);

}  // namespace qor::transport

#pragma once
// The host's sound over WebRTC: the Opus send track, its sender, and the
// drain that keeps its RTCP flowing through the stack.
#include <chrono>
#include <expected>
#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"
#include "qor-transport/webrtc/webrtc_conexao.hpp"

namespace qor::transport {

inline constexpr std::string_view kAlvoAudio = "qor_transport::audio";

// Track "qor-audio" of stream "qorbridge": Opus, 48000 Hz, two channels.
std::expected<std::shared_ptr<TrackDeEnvio>, ErroDeTransporte> adicionar_track_de_audio(PeerWebRtc& peer);

class EnvioDeAudioWebRtc final : public EnvioDeAudio {
 public:
  explicit EnvioDeAudioWebRtc(std::shared_ptr<TrackDeEnvio> track) : track_(std::move(track)) {}
  // The stack stamps the packet as it arrives, in the order it is given.
  std::expected<void, ErroDeTransporte> enviar_audio(BytesCompartilhados quadro, std::chrono::nanoseconds carimbo) override;

 private:
  std::shared_ptr<TrackDeEnvio> track_;
};

// Reads and discards until the first failed read.
boost::asio::awaitable<void> drenar_rtcp_de_audio(std::shared_ptr<TrackDeEnvio> track);

}  // namespace qor::transport

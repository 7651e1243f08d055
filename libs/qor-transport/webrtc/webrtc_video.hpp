#pragma once
// The host's video over WebRTC: the H.264 send track, its sender, and the
// drain that turns the viewer's RTCP for it into network events.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"
#include "qor-transport/webrtc/webrtc_conexao.hpp"
#include "qor-transport/webrtc/webrtc_rtcp.hpp"

namespace qor::transport {

inline constexpr std::string_view kAlvoVideo = "qor_transport::video";

// Track "qor-video" of stream "qorbridge", clock rate 90000. Only
// "video/H264" is carried on this stack. Added before the answer.
std::expected<std::shared_ptr<TrackDeEnvio>, ErroDeTransporte> adicionar_track_de_video(PeerWebRtc& peer,
                                                                                       std::string_view tipo_de_midia);

// Drops delta frames until a keyframe has gone out: the viewer cannot decode
// them. Keeps no history, so a resend request sends nothing.
class EnvioDeVideoWebRtc final : public EnvioDeVideo {
 public:
  explicit EnvioDeVideoWebRtc(std::shared_ptr<TrackDeEnvio> track) : track_(std::move(track)) {}
  boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar_quadro(BytesCompartilhados quadro, bool chave,
                                                                              std::chrono::nanoseconds carimbo) override;
  std::size_t reenviar(std::uint32_t, std::span<const std::uint16_t>) override { return 0; }

 private:
  std::shared_ptr<TrackDeEnvio> track_;
  std::atomic<bool> chave_enviada_{false};
};

using LeitorDeRtcp = std::function<boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>>()>;

// Reads the sender's RTCP until the first failed read, offering each event
// without waiting: a full or closed channel costs the event and a debug line,
// never the draining.
boost::asio::awaitable<void> drenar_rtcp_de_video(std::shared_ptr<TrackDeEnvio> track, Remetente<EventoDeRede> eventos);
// The same over any source of RTCP datagrams, keeping the packets addressed
// to `ssrc`.
boost::asio::awaitable<void> drenar_rtcp_de_video(LeitorDeRtcp ler, std::uint32_t ssrc, Remetente<EventoDeRede> eventos);

}  // namespace qor::transport

#include "qor-transport/webrtc/webrtc_audio.hpp"

#include "qor-base/log.hpp"

namespace qor::transport {

namespace asio = boost::asio;

std::expected<std::shared_ptr<TrackDeEnvio>, ErroDeTransporte> adicionar_track_de_audio(PeerWebRtc& peer) {
  auto track = peer.conexao_webrtc->adicionar_track(TipoDeMidia::Audio);
  if (!track) return std::unexpected(erro::WebRtc{track.error()});
  QOR_LOG_INFO(kAlvoAudio, "track de áudio adicionada", log::campo("codec", "audio/opus"));
  return std::move(*track);
}

std::expected<void, ErroDeTransporte> EnvioDeAudioWebRtc::enviar_audio(BytesCompartilhados quadro,
                                                                       std::chrono::nanoseconds) {
  auto r = track_->empurrar(quadro, true);
  if (!r) return std::unexpected(erro::WebRtc{r.error()});
  return {};
}

asio::awaitable<void> drenar_rtcp_de_audio(std::shared_ptr<TrackDeEnvio> track) {
  // The result is named: g++ 12 miscompiles a co_await inside a condition.
  for (;;) {
    auto lido = co_await track->ler_rtcp();
    if (!lido) break;
  }
  QOR_LOG_DEBUG(kAlvoAudio, "drenagem de RTCP de áudio encerrada");
}

}  // namespace qor::transport

#include "qor-transport/webrtc/peer_tracks.hpp"

#include <algorithm>
#include <memory>

namespace qor::transport {

namespace {
// The depayloader does not mark its access units: a keyframe is one that
// holds an IDR slice.
bool tem_idr(std::span<const std::uint8_t> au) {
  for (std::size_t i = 0; i + 3 < au.size(); ++i) {
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
      if ((au[i + 3] & 0x1f) == 5) return true;
      i += 2;
    }
  }
  return false;
}

std::uint32_t em_ticks(std::chrono::nanoseconds pts, std::uint64_t hz) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(pts.count()) / 1000 * hz / 1000000);
}
}  // namespace

std::expected<TracksRecebidas, ErroDeTransporte> receber_tracks(PeerWebRtc& peer, std::size_t capacidade_video,
                                                               std::size_t capacidade_audio) {
  const auto& ex = peer.executor;
  auto [tx_video, rx_video] = criar_canal<QuadroRecebido>(ex, {.mensagens = std::max<std::size_t>(capacidade_video, 1)});
  auto [tx_audio, rx_audio] = criar_canal<AudioRecebido>(ex, {.mensagens = std::max<std::size_t>(capacidade_audio, 1)});
  auto r = peer.conexao_webrtc->receber_midia(
      [video = std::move(tx_video), audio = std::move(tx_audio)](QuadroDaPilha q) mutable {
        if (q.tipo == TipoDeMidia::Video) {
          bool chave = tem_idr(q.dados);
          video.tentar_enviar(QuadroRecebido{BytesCompartilhados(std::move(q.dados)), em_ticks(q.pts, 90000), true,
                                             chave, false});
        } else {
          audio.tentar_enviar(AudioRecebido{BytesCompartilhados(std::move(q.dados)), em_ticks(q.pts, 48000)});
        }
      });
  if (!r) return std::unexpected(erro::WebRtc{r.error()});
  return TracksRecebidas{std::move(rx_video), std::move(rx_audio)};
}

}  // namespace qor::transport

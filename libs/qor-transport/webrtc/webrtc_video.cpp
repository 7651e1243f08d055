/*
 * Adds the video track to a peer, pushes encoded frames into it and turns the RTCP read back from
 * it into network events. Sending and draining are separate coroutines that share only the track.
 * The drain filters packets by SSRC before interpreting them, so reports about another track yield
 * no events here.
 */
#include "qor-transport/webrtc/webrtc_video.hpp"

#include <algorithm>

#include "qor-base/log.hpp"

namespace qor::transport {

namespace asio = boost::asio;

std::expected<std::shared_ptr<TrackDeEnvio>, ErroDeTransporte> adicionar_track_de_video(PeerWebRtc& peer,
                                                                                       std::string_view tipo_de_midia) {
  // Tested before the connection is touched, so a refused codec adds no track.
  if (tipo_de_midia != "video/H264")
    return std::unexpected(erro::WebRtc{fmt::format("codec de vídeo não suportado nesta conexão: {}", tipo_de_midia)});
  auto track = peer.conexao_webrtc->adicionar_track(TipoDeMidia::Video);
  if (!track) return std::unexpected(erro::WebRtc{track.error()});
  QOR_LOG_INFO(kAlvoVideo, "track de vídeo adicionada", log::campo("codec", tipo_de_midia));
  return std::move(*track);
}

asio::awaitable<std::expected<void, ErroDeTransporte>> EnvioDeVideoWebRtc::enviar_quadro(BytesCompartilhados quadro,
                                                                                        bool chave,
                                                                                        std::chrono::nanoseconds) {
  // A skipped delta frame counts as success, so the caller sees no error while waiting for the
  // first keyframe.
  if (!chave && !chave_enviada_) co_return std::expected<void, ErroDeTransporte>{};
  auto r = track_->empurrar(quadro, chave);
  if (!r) co_return std::unexpected(erro::WebRtc{r.error()});
  // Set only after the push succeeds: if the first keyframe fails, delta frames stay held back
  // until a later one gets through.
  if (chave) chave_enviada_ = true;
  co_return std::expected<void, ErroDeTransporte>{};
}

asio::awaitable<void> drenar_rtcp_de_video(LeitorDeRtcp ler, std::uint32_t ssrc, Remetente<EventoDeRede> eventos) {
  std::vector<PacoteRtcp> dele;
  for (;;) {
    // Named: g++ 12 miscompiles a co_await inside a condition.
    auto datagrama = co_await ler();
    if (!datagrama) break;
    // The kept packets are views into the previous round's datagram, which is gone by now, so they
    // must be cleared before reuse.
    dele.clear();
    for (const auto& p : separar_rtcp(*datagrama)) {
      auto alvos = ssrcs_de_destino(p);
      // A packet may name several SSRCs; one match keeps it whole, and it is added once.
      if (std::find(alvos.begin(), alvos.end(), ssrc) != alvos.end()) dele.push_back(p);
    }
    for (auto& e : eventos_de_rede(dele)) {
      if (eventos.tentar_enviar(std::move(e)) != ResultadoDoEnvio::Enviado)
        QOR_LOG_DEBUG(kAlvoVideo, "evento de rede descartado: consumidor atrasado");
    }
  }
  QOR_LOG_DEBUG(kAlvoVideo, "drenagem de RTCP encerrada");
}

// The reader captures the shared pointer, so the track stays alive as long as the drain can read
// from it.
asio::awaitable<void> drenar_rtcp_de_video(std::shared_ptr<TrackDeEnvio> track, Remetente<EventoDeRede> eventos) {
  auto ssrc = track->ssrc();
  // Named first: g++ 12 destroys a temporary passed into a coroutine inside
  // co_await twice.
  LeitorDeRtcp ler = [track]() { return track->ler_rtcp(); };
  co_await drenar_rtcp_de_video(std::move(ler), ssrc, std::move(eventos));
}

}  // namespace qor::transport

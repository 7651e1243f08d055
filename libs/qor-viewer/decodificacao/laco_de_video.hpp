#pragma once
// The video task of one session round: frames from the transport's bounded
// channel (QUIC reception or the WebRTC track) through the state, keyframe
// requests onto the session's unbounded control queue. It ends with success
// when the frame channel closes or `parar_apos` frames have been received,
// and with the error of a codec that cannot be decoded (or a decoder that
// cannot be made); in every case it hands the state back for its statistics.
// A closed control queue only stops the requests.
#include <expected>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-control/controle.hpp"
#include "qor-transport/midia/midia_quic_ordenacao.hpp"
#include "qor-viewer/decodificacao/estado_do_video.hpp"

namespace qor::viewer {

struct FimDoVideo {
  EstadoDoVideo estado;
  std::expected<void, ErroDoViewer> resultado;
};

boost::asio::awaitable<FimDoVideo> laco_de_video(Receptor<transport::QuadroRecebido> quadros, EstadoDoVideo estado,
                                                 std::optional<Remetente<control::Controle>> fila_de_controle);

}  // namespace qor::viewer

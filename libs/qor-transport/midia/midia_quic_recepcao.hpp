#pragma once
// The viewer's side of media over QUIC. `abrir_recepcao_quic` starts two
// detached tasks on the connection's executor:
// - `receber_datagramas` takes every datagram and incoming unidirectional
//   stream: audio goes to the audio channel; video fragments are reassembled
//   (a single loss rebuilt from parity) and fragments still missing are asked
//   for again every 10 ms tick; each stream is read by a task of its own;
// - `ordenar_quadros` puts the frames in order for the video channel.
// The viewer reads the three channels; it turns each `PedidoDeReenvio` into a
// `Nack` control message. Audio and video each have their own bounded queue:
// a consumer that falls behind loses its own frames and never holds up the
// other medium. Everything ends when the connection does.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-transport/midia/midia_quic_bytes.hpp"
#include "qor-transport/midia/midia_quic_conexao.hpp"
#include "qor-transport/midia/midia_quic_ordenacao.hpp"
#include "qor-transport/midia/midia_quic_remontagem.hpp"

namespace qor::transport {

struct AudioRecebido {
  BytesCompartilhados dados;
  std::uint32_t carimbo = 0;  // 48 kHz ticks
};

// Its own namespace: the QUIC endpoint's receiving half of a stream has
// this name in `qor::transport`.
namespace midia_quic {
struct RecepcaoQuic {
  Receptor<QuadroRecebido> video;
  Receptor<AudioRecebido> audio;
  Receptor<PedidoDeReenvio> reenvios;
};
}  // namespace midia_quic

inline constexpr std::chrono::milliseconds kTiqueDeReenvio{10};
inline constexpr std::chrono::seconds kIntervaloDoRelatorio{10};

// `n` and `m` are the capacities of the video and audio channels (at least 1).
midia_quic::RecepcaoQuic abrir_recepcao_quic(std::shared_ptr<ConexaoDeMidia> conexao, std::size_t n, std::size_t m);

boost::asio::awaitable<void> receber_datagramas(std::shared_ptr<ConexaoDeMidia> conexao,
                                                Remetente<PedidoDeReenvio> reenvios,
                                                Remetente<QuadroMontado> quadros, Remetente<AudioRecebido> audio);

boost::asio::awaitable<void> receber_quadro_por_stream(std::unique_ptr<StreamDeRecepcao> stream,
                                                       Remetente<QuadroMontado> quadros);

}  // namespace qor::transport

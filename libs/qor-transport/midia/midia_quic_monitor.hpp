#pragma once
// The host's datagram-queue monitor: once a second it turns the connection's
// path statistics and the video sender's queue admissions into a reading, a
// target bitrate the network and the send queue can carry and the fraction
// of packets lost in the last second, and writes the "RETRATO DA FILA" line.
//
// `CalculoDaFila` is the computation, fed with what was read; the task
// started by `vigiar_fila_de_datagramas` reads, computes and sends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "qor-base/canal.hpp"
#include "qor-transport/midia/midia_quic_conexao.hpp"
#include "qor-transport/midia/midia_quic_estatisticas.hpp"

namespace qor::transport {

struct LeituraDaFila {
  // None while the connection has no round-trip-time sample.
  std::optional<float> alvo_bps;
  float perda = 0;  // 0 to 1
};

struct AmostraDaFila {
  AmostraDoCaminho caminho;
  std::optional<std::size_t> max_datagrama;
  std::size_t espaco_livre = 0;
};

inline constexpr std::size_t kCapacidadeDasLeituras = 8;

class CalculoDaFila {
 public:
  // One tick: swaps the admission counters out of `estatisticas` (and the
  // gap counters too, when the line is written).
  LeituraDaFila ler(const AmostraDaFila& amostra, EstatisticasDaFila& estatisticas);

 private:
  std::uint64_t enviados_antes_ = 0;
  std::uint64_t perdidos_antes_ = 0;
  std::optional<float> ultimo_alvo_;
};

// Starts the monitor as a detached task on the connection's executor; it ends
// when the connection closes or the receiver is dropped. `estatisticas` is the
// connection's, shared with its video sender.
Receptor<LeituraDaFila> vigiar_fila_de_datagramas(std::shared_ptr<ConexaoDeMidia> conexao,
                                                  std::shared_ptr<EstatisticasDaFila> estatisticas);

}  // namespace qor::transport

#pragma once
// Puts the viewer's video frames back in frame-number order. Frames come by
// independent paths (single datagrams, reassembled fragments, whole frames on
// streams), so they may arrive out of order, late, twice or never. A missing
// frame holds the ones behind it for at most 50 ms or until 6 wait; the
// picture never goes back in time, except for a late keyframe that repairs a
// broken reference; the first frame after a gap is marked (at most one mark
// every 500 ms).
//
// `Ordenacao` is the pure state, with time passed in; `ordenar_quadros` is the
// task that runs it between two channels.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-transport/midia/midia_quic_bytes.hpp"

namespace qor::transport {

struct QuadroMontado {
  std::uint32_t frame_id = 0;
  BytesCompartilhados dados;
  std::uint32_t carimbo = 0;  // 90 kHz ticks
  bool h264 = false;
  bool chave = false;
  bool apos_lacuna = false;
};

// The element of the viewer's video channel.
struct QuadroRecebido {
  BytesCompartilhados dados;
  std::uint32_t carimbo = 0;
  bool h264 = false;
  bool chave = false;
  // The decoder's reference is broken: a frame before this one never came.
  bool apos_lacuna = false;
};

inline constexpr std::chrono::milliseconds kEsperaPorLacuna{50};
inline constexpr std::size_t kPendentesParaSeguir = 6;
inline constexpr std::chrono::milliseconds kIntervaloEntreMarcas{500};

class Ordenacao {
 public:
  using Instante = std::chrono::steady_clock::time_point;

  void receber(QuadroMontado q, Instante agora);
  // One round of the emission step: the next frame to hand over, or none
  // when the smallest pending one must still wait.
  std::optional<QuadroRecebido> emitir(Instante agora);
  // When the smallest pending frame stops waiting; none when nothing waits.
  std::optional<Instante> prazo() const;
  // The frames still pending, in frame-number order, as they are.
  std::vector<QuadroRecebido> esvaziar();

  std::optional<std::uint32_t> ultimo_emitido() const { return ultimo_emitido_; }
  bool referencia_quebrada() const { return referencia_quebrada_; }
  std::size_t pendentes() const { return pendentes_.size(); }

 private:
  struct Pendente {
    Instante chegada;
    QuadroRecebido quadro;
  };
  void inserir(std::uint32_t frame_id, QuadroMontado q, Instante agora);

  std::optional<std::uint32_t> ultimo_emitido_;
  bool referencia_quebrada_ = true;
  std::optional<Instante> ultima_marca_;
  std::map<std::uint32_t, Pendente> pendentes_;
};

// Runs until the viewer drops the video channel, or until every sender of
// the internal channel is gone and the pending frames have been flushed.
// Ending closes the video channel.
boost::asio::awaitable<void> ordenar_quadros(Receptor<QuadroMontado> entrada, Remetente<QuadroRecebido> video);

}  // namespace qor::transport

#pragma once
// The host's media senders. `EnvioDeVideo` and `EnvioDeAudio` are what the
// host session holds (through shared pointers, so the WebRTC senders can
// stand in); `EnvioDeVideoQuic` and `EnvioDeAudioQuic` put the frames on one
// QUIC connection:
// - a delta frame travels as datagrams with one parity datagram, and enters
//   the datagram send queue only whole: when the queue lacks room for all its
//   datagrams the frame is dropped (and its number given back), so the queue
//   never holds part of a frame;
// - keyframes, deltas too large for the whole queue, and every frame when the
//   peer takes no datagrams (or QOR_VIDEO_STREAM=1) travel on a
//   unidirectional stream of their own;
// - the datagrams of the last 2 s (at most 8 MiB) are kept to be sent again
//   when the viewer asks for them.
//
// `enviar_quadro` is called by one frame-sending task at a time; `reenviar`
// and `enviar_audio` may be called at any moment from any thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/midia/midia_quic_bytes.hpp"
#include "qor-transport/midia/midia_quic_conexao.hpp"
#include "qor-transport/midia/midia_quic_estatisticas.hpp"

namespace qor::transport {

class EnvioDeVideo {
 public:
  virtual ~EnvioDeVideo() = default;
  // Completes once the frame is queued, sent on its stream, or dropped.
  virtual boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar_quadro(
      BytesCompartilhados quadro, bool chave, std::chrono::nanoseconds carimbo) = 0;
  // Sends again what is still held of the frame's fragments; the number of
  // datagrams handed to the connection. Never waits on the network.
  virtual std::size_t reenviar(std::uint32_t frame_id, std::span<const std::uint16_t> fragmentos) = 0;
};

class EnvioDeAudio {
 public:
  virtual ~EnvioDeAudio() = default;
  virtual std::expected<void, ErroDeTransporte> enviar_audio(BytesCompartilhados quadro,
                                                             std::chrono::nanoseconds carimbo) = 0;
};

// The whole datagram send queue of a connection.
inline constexpr std::size_t kTetoDaFila = 262144;
inline constexpr std::uint64_t kLimiteDoHistorico = 0x800000;
inline constexpr std::chrono::seconds kIdadeDoHistorico{2};
inline constexpr std::size_t kIndicesPorPedido = 256;

struct EntradaDoHistorico {
  BytesCompartilhados datagrama;
  std::uint32_t frame_id = 0;
  std::uint16_t indice = 0;
  std::chrono::steady_clock::time_point inserida{};
};

// The datagrams sent lately, oldest first. Not thread-safe: its owner locks.
class HistoricoDeReenvio {
 public:
  void inserir(EntradaDoHistorico e, std::chrono::steady_clock::time_point agora);
  // The datagrams still held of the requested fragments of one frame, in
  // the order asked (missing ones left out).
  std::vector<const BytesCompartilhados*> procurar(std::uint32_t frame_id,
                                                   std::span<const std::uint16_t> indices) const;
  std::size_t entradas() const { return entradas_.size(); }
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::deque<EntradaDoHistorico> entradas_;
  std::uint64_t bytes_ = 0;
};

// True when QOR_VIDEO_STREAM is exactly "1"; read once per process.
bool video_sempre_por_stream();

class EnvioDeVideoQuic final : public EnvioDeVideo {
 public:
  // Fails when the connection's datagrams cannot carry a header and one
  // payload byte. `estatisticas` is the connection's, shared with its monitor.
  static std::expected<std::shared_ptr<EnvioDeVideoQuic>, ErroDeTransporte> criar(
      std::shared_ptr<ConexaoDeMidia> conexao, bool h264, std::shared_ptr<EstatisticasDaFila> estatisticas);

  boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar_quadro(
      BytesCompartilhados quadro, bool chave, std::chrono::nanoseconds carimbo) override;
  std::size_t reenviar(std::uint32_t frame_id, std::span<const std::uint16_t> fragmentos) override;

  std::uint64_t quadros_sem_espaco() const { return quadros_sem_espaco_; }
  std::uint64_t por_stream() const { return por_stream_; }
  std::uint64_t fragmentos_reenviados() const { return reenviados_; }
  std::uint64_t pedidos() const { return pedidos_; }
  // For the connection's queue monitor.
  const std::shared_ptr<EstatisticasDaFila>& estatisticas() const { return estatisticas_; }

  EnvioDeVideoQuic(std::shared_ptr<ConexaoDeMidia> conexao, bool h264, std::shared_ptr<EstatisticasDaFila> e);

 private:
  boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar_por_stream(
      std::uint32_t frame_id, std::uint32_t carimbo, std::uint8_t flags, std::span<const std::uint8_t> quadro);

  std::shared_ptr<ConexaoDeMidia> conexao_;
  std::shared_ptr<EstatisticasDaFila> estatisticas_;
  std::mutex mutex_historico_;
  HistoricoDeReenvio historico_;
  std::atomic<std::uint64_t> quadros_sem_espaco_{0};
  std::atomic<std::uint64_t> por_stream_{0};
  std::atomic<std::uint64_t> reenviados_{0};
  std::atomic<std::uint64_t> pedidos_{0};
  std::atomic<std::uint32_t> proximo_quadro_{0};
  bool h264_;
};

class EnvioDeAudioQuic final : public EnvioDeAudio {
 public:
  static std::expected<std::shared_ptr<EnvioDeAudioQuic>, ErroDeTransporte> criar(
      std::shared_ptr<ConexaoDeMidia> conexao);
  std::expected<void, ErroDeTransporte> enviar_audio(BytesCompartilhados quadro,
                                                     std::chrono::nanoseconds carimbo) override;

  explicit EnvioDeAudioQuic(std::shared_ptr<ConexaoDeMidia> conexao) : conexao_(std::move(conexao)) {}

 private:
  std::shared_ptr<ConexaoDeMidia> conexao_;
  std::atomic<std::uint32_t> proximo_quadro_{0};
};

}  // namespace qor::transport

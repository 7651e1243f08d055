#pragma once
// Our one wrapper over GStreamer's webrtcbin: a peer connection with its data
// channels, its send tracks (encoded frames in) and its receive tracks
// (whole frames out). No GStreamer type leaves this header.
//
// Threads: GStreamer calls back on its own GLib threads; every callback hops
// onto the connection's strand before it touches our state, so each handler
// given here runs on that strand, one at a time, in the stack's order. The
// asynchronous operations may be awaited from any executor.
//
// Lifetime: the owner keeps the `ConexaoWebRtc`; handlers hold no reference
// to it. Destroying it waits (at most 2 s) for the data channels to hand
// their buffered bytes over, then stops the pipeline: stopping it with bytes
// still buffered hangs inside the stack.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"

namespace qor::transport {

// The stack's connection states, in its own order.
enum class EstadoDaPilha : std::uint8_t { Unspecified, New, Connecting, Connected, Disconnected, Failed, Closed };

// A remote or local ICE candidate: the candidate line ("candidate:..."), the
// media stream tag, the media line index and the ICE user fragment.
struct CandidatoIce {
  std::string candidate;
  std::optional<std::string> sdp_mid;
  std::optional<std::uint16_t> sdp_m_line_index;
  std::optional<std::string> username_fragment;
  friend bool operator==(const CandidatoIce&, const CandidatoIce&) = default;
};

// An ICE server as the signalling server hands it out ("stun:h:p",
// "turn:h:p?transport=udp", "turns:..."); absent credentials are empty.
struct ServidorIce {
  std::vector<std::string> urls;
  std::string username;
  std::string credential;
};

enum class TipoSdp : std::uint8_t { Offer, Answer };
enum class TipoDeMidia : std::uint8_t { Video, Audio };

struct ConfiguracaoWebRtc {
  std::vector<ServidorIce> servidores_ice;
  // The addresses ICE gathers on. Empty: every interface the system lists;
  // on a machine with only the loopback interface, 127.0.0.1.
  std::vector<std::string> enderecos_locais;
};

// One data channel of the connection.
class CanalDeDadosWebRtc {
 public:
  struct Ouvintes {
    std::function<void()> ao_abrir;
    // Text and binary messages alike arrive as their bytes.
    std::function<void(std::vector<std::uint8_t>)> ao_mensagem;
    std::function<void()> ao_fechar;
  };

  std::string rotulo() const;
  // "connecting", "open", "closing" or "closed".
  std::string estado_pronto() const;
  // One data-channel message; the stack takes at most 64 KiB in one.
  std::expected<void, std::string> enviar(std::span<const std::uint8_t> mensagem);
  std::uint64_t bytes_em_buffer() const;
  // Events that came before are kept and delivered, in order, to the first
  // set of handlers installed; so neither the opening nor an early message
  // is missed.
  void instalar(Ouvintes ouvintes);

  struct Impl;
  explicit CanalDeDadosWebRtc(std::shared_ptr<Impl> impl);
  ~CanalDeDadosWebRtc();

 private:
  std::shared_ptr<Impl> impl_;
};

// A send track: encoded frames pushed in, RTP out. Its sender's RTCP (the
// reports and feedback the other side addresses to its SSRC) can be read.
class TrackDeEnvio {
 public:
  TipoDeMidia tipo() const;
  std::uint32_t ssrc() const;
  // Without timestamps: the stack stamps each frame as it arrives, and a
  // frame stamped by the encoder's clock stalls the stack's pacing.
  std::expected<void, std::string> empurrar(std::span<const std::uint8_t> dados, bool chave);
  // The next RTCP datagram addressed to this sender, or nothing once the
  // connection has ended.
  boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> ler_rtcp();

  struct Impl;
  explicit TrackDeEnvio(std::shared_ptr<Impl> impl);
  ~TrackDeEnvio();

 private:
  std::shared_ptr<Impl> impl_;
};

// One whole frame from a receive track: an H.264 access unit or an Opus
// packet, with the stack's presentation time.
struct QuadroDaPilha {
  TipoDeMidia tipo;
  std::vector<std::uint8_t> dados;
  std::chrono::nanoseconds pts;
  bool chave;
};

class ConexaoWebRtc {
 public:
  struct Ouvintes {
    std::function<void(CandidatoIce)> ao_candidato_local;
    std::function<void(EstadoDaPilha)> ao_mudar_estado;
    // Data channels the other side opens.
    std::function<void(std::shared_ptr<CanalDeDadosWebRtc>)> ao_receber_canal;
  };

  static std::expected<std::unique_ptr<ConexaoWebRtc>, std::string> criar(const boost::asio::any_io_executor& executor,
                                                                         const ConfiguracaoWebRtc& configuracao,
                                                                         Ouvintes ouvintes);
  ~ConexaoWebRtc();
  ConexaoWebRtc(const ConexaoWebRtc&) = delete;
  ConexaoWebRtc& operator=(const ConexaoWebRtc&) = delete;

  // Each operation is bounded by 10 s: the stack answers in milliseconds, so
  // a silence that long means it is stuck.
  boost::asio::awaitable<std::expected<std::string, std::string>> criar_offer();
  boost::asio::awaitable<std::expected<std::string, std::string>> criar_answer();
  boost::asio::awaitable<std::expected<void, std::string>> definir_descricao_local(TipoSdp tipo, std::string sdp);
  boost::asio::awaitable<std::expected<void, std::string>> definir_descricao_remota(TipoSdp tipo, std::string sdp);
  std::expected<void, std::string> adicionar_candidato(const CandidatoIce& candidato);
  std::optional<std::string> descricao_local() const;
  std::optional<std::string> descricao_remota() const;

  // Ordered and reliable, announced in band.
  std::expected<std::shared_ptr<CanalDeDadosWebRtc>, std::string> criar_canal_de_dados(const std::string& rotulo);
  // H.264 (clock 90000) or Opus (48000, stereo); added before the offer or
  // the answer that carries it.
  std::expected<std::shared_ptr<TrackDeEnvio>, std::string> adicionar_track(TipoDeMidia tipo);
  // Receive-only media lines for the offer, and the handler of their frames.
  std::expected<void, std::string> receber_midia(std::function<void(QuadroDaPilha)> ao_quadro);

  struct Nucleo;

 private:
  explicit ConexaoWebRtc(std::shared_ptr<Nucleo> n);
  std::shared_ptr<Nucleo> n_;
};

}  // namespace qor::transport

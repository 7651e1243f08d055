#pragma once
// The host's sound during a session: the thread "qor-audio" captures what
// this machine's default output device plays, encodes it as Opus at 96 kbit/s
// and offers each 20 ms frame, without ever waiting, to a channel of four
// frames that the session drains into the transport's audio sender. A full
// channel drops the frame (the network is not keeping up); a closed one ends
// the thread. When sound cannot be had the thread logs one WARN and ends,
// which closes the channel: the session goes on without sound.
//
// The owner drops (or closes) the receiving end first, then `AudioDoHost`,
// whose destruction joins the thread: it ends at its next offer, within about
// one block (at most about 200 ms plus an encode).
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>

#include "qor-audio/fluxo/fluxo_de_audio.hpp"
#include "qor-base/canal.hpp"
#include "qor-base/thread_nomeada.hpp"
#include "qor-host/erro_do_host.hpp"
#include "qor-transport/midia/midia_quic_bytes.hpp"

namespace qor::host {

struct QuadroDeAudio {
  transport::BytesCompartilhados dados;  // one Opus packet
  std::chrono::nanoseconds carimbo{0};   // its position at 48 kHz
};

inline constexpr std::uint32_t kBitrateDoAudio = 96000;
inline constexpr std::size_t kQuadrosDeAudioNoCanal = 4;

// `posicao` frames at 48 kHz as time, rounded down to the nanosecond.
std::chrono::nanoseconds carimbo_de(std::uint64_t posicao);

class AudioDoHost {
 public:
  explicit AudioDoHost(ThreadNomeada thread) : thread_(std::move(thread)) {}
  AudioDoHost(AudioDoHost&&) noexcept = default;
  AudioDoHost& operator=(AudioDoHost&&) noexcept;
  ~AudioDoHost();

 private:
  void juntar();
  std::optional<ThreadNomeada> thread_;
};

// Starts the thread; only a thread the system refuses is an error (the
// capture variant, with the system's text). `camada` is the sound system
// (the machine's own unless a test gives another).
std::expected<std::pair<AudioDoHost, Receptor<QuadroDeAudio>>, ErroDoHost> iniciar_audio(
    const boost::asio::any_io_executor& executor, audio::FabricaDeCamada camada = audio::camada_do_sistema());

// The thread's body.
void laco_de_audio(Remetente<QuadroDeAudio> saida, const audio::FabricaDeCamada& camada);

}  // namespace qor::host

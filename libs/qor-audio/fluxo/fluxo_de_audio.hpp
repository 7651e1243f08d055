#pragma once
// Loopback capture and playback on the default output device. Each opened
// source or sink owns one device thread ("qor-audio-capt", "qor-audio-saida")
// that opens the device through the sound system's layer, builds and starts
// one stream, reports once to the opener (rate and channels, or the error),
// and then only polls its stop flag every 50 ms until the object is dropped;
// dropping it sets the flag and joins the thread, which releases the stream
// and the device. The stream's callbacks, on the layer's own real-time
// thread, move samples between the device and a `FilaDeAmostras` holding one
// second of the device's sound; they never allocate, never wait for anything
// but the queue's lock, and never throw.
#include <cstdint>
#include <expected>
#include <memory>

#include "qor-audio/bloco.hpp"
#include "qor-audio/dispositivo/camada.hpp"
#include "qor-audio/erro_audio.hpp"

namespace qor::audio {

class FonteAudio {
 public:
  virtual ~FonteAudio() = default;
  // The next 20 ms block at 48 kHz stereo (for the loopback source, waiting
  // up to about 200 ms for it; a short block ends in silence).
  virtual std::expected<BlocoAudio, ErroAudio> proximo_bloco() = 0;
  virtual std::uint32_t taxa() const = 0;   // of the blocks: 48,000
  virtual std::uint16_t canais() const = 0;  // of the blocks: 2
};

class SaidaAudio {
 public:
  virtual ~SaidaAudio() = default;
  // Queues one 48 kHz stereo block (its own rate and channels are not
  // consulted) in the device's rate and channels; never fails and never
  // waits for the device. More than one second queued loses its oldest part.
  virtual std::expected<void, ErroAudio> enfileirar(const BlocoAudio& bloco) = 0;
};

// The machine's own sound system (PulseAudio at its default address).
FabricaDeCamada camada_do_sistema();

// Both block until the device thread has reported.
std::expected<std::unique_ptr<FonteAudio>, ErroAudio> abrir_captura_de_audio(
    FabricaDeCamada camada = camada_do_sistema());
std::expected<std::unique_ptr<SaidaAudio>, ErroAudio> abrir_reproducao(FabricaDeCamada camada = camada_do_sistema());

// What the device thread of a source or sink opened here reported, and the
// state of the queue it fills or drains (zeros for another implementation).
struct EstadoDoFluxo {
  std::uint32_t taxa = 0;    // of the device
  std::uint16_t canais = 0;  // of the device
  std::size_t limite = 0;    // samples the queue keeps
  std::size_t reservado = 0;  // samples the queue holds without growing
  std::size_t na_fila = 0;
};
EstadoDoFluxo estado_do_fluxo(const FonteAudio& fonte);
EstadoDoFluxo estado_do_fluxo(const SaidaAudio& saida);

}  // namespace qor::audio

#pragma once
// Our interface to the machine's sound system: its default output device,
// that device's formats, a loopback input stream that captures what the
// device plays, and an output stream. Backed by PulseAudio (`pulse/`), with a
// scripted fake beside it (`camada_falsa.hpp`).
//
// Threads: a layer and its device are used from the one thread that opened
// them. The data and error callbacks run on the layer's own real-time thread,
// from the stream's start until the stream is released; they must not throw
// and should neither allocate nor wait for anything but the sample queue's
// lock. Releasing a stream (destroying it) stops it and waits for that thread
// to leave the callbacks; the device must outlive its streams.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qor-audio/dispositivo/formato.hpp"

namespace qor::audio {

// A device's default output format (its mix format), or a stream's format.
struct FormatoDeStream {
  std::uint16_t canais = 0;
  std::uint32_t taxa = 0;
  FormatoDeAmostra formato = FormatoDeAmostra::I16;
  friend bool operator==(const FormatoDeStream&, const FormatoDeStream&) = default;
};

// One supported output configuration range.
struct FaixaDeSaida {
  std::uint16_t canais = 0;
  std::uint32_t taxa_minima = 0;
  std::uint32_t taxa_maxima = 0;
  FormatoDeAmostra formato = FormatoDeAmostra::I16;
};

// `dados` holds whole samples of the stream's format, interleaved.
using DadosDeEntrada = std::function<void(const std::byte* dados, std::size_t amostras)>;
using DadosDeSaida = std::function<void(std::byte* dados, std::size_t amostras)>;
using ErroDeStream = std::function<void(std::string_view erro)>;

class StreamDeAudio {
 public:
  virtual ~StreamDeAudio() = default;  // releases: stops and waits for the callbacks
  virtual std::expected<void, std::string> iniciar() = 0;
};

class DispositivoDeSaida {
 public:
  virtual ~DispositivoDeSaida() = default;
  virtual std::expected<std::string, std::string> nome() = 0;
  virtual std::expected<FormatoDeStream, std::string> formato_de_mistura() = 0;
  virtual std::expected<std::vector<FaixaDeSaida>, std::string> faixas_de_saida() = 0;
  // Built in the default buffer size; nothing is delivered before `iniciar`.
  virtual std::expected<std::unique_ptr<StreamDeAudio>, std::string> construir_loopback(
      const FormatoDeStream& formato, DadosDeEntrada dados, ErroDeStream erro) = 0;
  virtual std::expected<std::unique_ptr<StreamDeAudio>, std::string> construir_saida(
      const FormatoDeStream& formato, DadosDeSaida dados, ErroDeStream erro) = 0;
};

class CamadaDeAudio {
 public:
  virtual ~CamadaDeAudio() = default;
  // Null when the machine has none (or no sound system answers).
  virtual std::unique_ptr<DispositivoDeSaida> dispositivo_de_saida_padrao() = 0;
};

// Called on the device thread of each stream opened; gives the layer that
// thread uses.
using FabricaDeCamada = std::function<std::unique_ptr<CamadaDeAudio>()>;

}  // namespace qor::audio

/*
 * Runs capture and playback over one shared mechanism: `abrir` starts a device thread, waits for
 * its report through a promise, and wraps thread and queue in a `FluxoDeAudio`. In capture, the
 * device callback converts samples into the queue and `proximo_bloco` assembles blocks from it. In
 * playback, `enfileirar` converts a block to the device's rate and channels and the callback
 * drains it. The two directions differ in their `Papel` texts, the choice of format and the stream
 * built. Opener and device thread share just the queue and the stop flag.
 */
#include "qor-audio/fluxo/fluxo_de_audio.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "qor-audio/dispositivo/conversao.hpp"
#include "qor-audio/dispositivo/pulse/camada_pulse.hpp"
#include "qor-audio/resample.hpp"
#include "qor-base/erro.hpp"
#include "qor-base/log.hpp"
#include "qor-base/thread_nomeada.hpp"

namespace qor::audio {
namespace {

// Log targets. Both sit under `qor_audio`, so one filter such as "qor_audio=debug" selects the two
// of them.
constexpr auto kAlvoDevice = "qor_audio::windows";
constexpr auto kAlvoFluxo = "qor_audio::fluxo";
// Also bounds how long dropping a stream may wait for the thread to notice the flag.
constexpr auto kIntervaloDeParada = std::chrono::milliseconds(50);

struct Iniciado {
  std::uint32_t taxa = 0;
  std::uint16_t canais = 0;
};
using Relatorio = std::expected<Iniciado, ErroAudio>;

// Owned jointly by the opener's object and the device thread. The callbacks hold a plain pointer
// to `fila`, which stays valid because the thread releases its stream before it gives up its own
// reference.
struct Compartilhado {
  FilaDeAmostras fila;
  std::atomic<bool> parar{false};
};

// A device that reports zero channels is treated as mono, which keeps the queue limit from
// becoming zero.
std::size_t canais_ou_um(std::uint16_t c) { return c == 0 ? 1 : c; }
// One second of samples: 48000 Hz with 2 channels gives 96000.
std::size_t limite_da_fila(std::uint32_t taxa, std::uint16_t canais) { return taxa * canais_ou_um(canais); }

// The object behind both interfaces: the queue shared with the device
// callback, the stop flag, the device thread, and what the thread reported.
class FluxoDeAudio {
 public:
  FluxoDeAudio(std::shared_ptr<Compartilhado> c, ThreadNomeada t, Iniciado i)
      : c_(std::move(c)), thread_(std::move(t)), taxa_(i.taxa), canais_(i.canais) {}
  // Deleting the move also rules out copies, so a single object stops and joins the thread; it is
  // passed around by `unique_ptr`.
  FluxoDeAudio(FluxoDeAudio&&) = delete;
  ~FluxoDeAudio() {
    // The flag must be set before the join, or the thread would go on polling and the join would
    // not return.
    c_->parar.store(true);
    // The thread's failure, if any, ends with it: the sound was optional.
    (void)thread_.juntar();
  }

  FilaDeAmostras& fila() const { return c_->fila; }
  std::uint32_t taxa() const { return taxa_; }
  std::uint16_t canais() const { return canais_; }

  EstadoDoFluxo estado() const {
    // Capacity and size are read under one lock, so they describe the same moment.
    auto f = c_->fila.travar();
    return {taxa_, canais_, limite_da_fila(taxa_, canais_), f.capacidade(), f.tamanho()};
  }

 private:
  std::shared_ptr<Compartilhado> c_;
  ThreadNomeada thread_;
  std::uint32_t taxa_;
  std::uint16_t canais_;
};

class FonteDeLoopback final : public FonteAudio {
 public:
  explicit FonteDeLoopback(std::unique_ptr<FluxoDeAudio> f) : f_(std::move(f)) {}
  std::expected<BlocoAudio, ErroAudio> proximo_bloco() override {
    return montar_bloco(f_->fila(), f_->taxa(), f_->canais());
  }
  std::uint32_t taxa() const override { return kTaxaDoBloco; }
  std::uint16_t canais() const override { return kCanaisDoBloco; }
  EstadoDoFluxo estado() const { return f_->estado(); }

 private:
  std::unique_ptr<FluxoDeAudio> f_;
};

// Maps stereo frames to the device's layout. Two channels pass unchanged, zero or one gets the
// mean of left and right, and more get left and right in the first two places.
std::vector<std::int16_t> para_canais_do_device(const std::vector<std::int16_t>& estereo, std::uint16_t canais) {
  if (canais == 2) return estereo;
  const std::size_t quadros = estereo.size() / 2;
  std::vector<std::int16_t> r;
  if (canais <= 1) {
    r.reserve(quadros);
    // The sum is computed as int, so two full-scale samples cannot overflow, and the division
    // truncates toward zero: (100, -51) gives 24 and (-3, 0) gives -1.
    for (std::size_t q = 0; q < quadros; ++q)
      r.push_back(static_cast<std::int16_t>((estereo[2 * q] + estereo[2 * q + 1]) / 2));
    return r;
  }
  // Starting from zeros leaves the channels after the second silent. With 6 channels, the second
  // frame starts at index 6.
  r.assign(quadros * canais, 0);
  for (std::size_t q = 0; q < quadros; ++q) {
    r[q * canais] = estereo[2 * q];
    r[q * canais + 1] = estereo[2 * q + 1];
  }
  return r;
}

class SaidaDeReproducao final : public SaidaAudio {
 public:
  explicit SaidaDeReproducao(std::unique_ptr<FluxoDeAudio> f) : f_(std::move(f)) {}
  std::expected<void, ErroAudio> enfileirar(const BlocoAudio& bloco) override {
    // Resampling and channel mapping happen before the lock is taken, so the device callback waits
    // only for the copy into the queue. At 44.1 kHz stereo, a block of 1920 samples becomes 1764.
    const auto amostras =
        para_canais_do_device(reamostrar(bloco.amostras, 2, kTaxaDoBloco, f_->taxa()), f_->canais());
    const std::size_t limite = limite_da_fila(f_->taxa(), f_->canais());
    auto f = f_->fila().travar();
    // At the limit, each new sample pushes out the oldest, so a caller that runs ahead loses old
    // sound instead of blocking.
    for (auto s : amostras) f.anexar(s, limite);
    return {};
  }
  EstadoDoFluxo estado() const { return f_->estado(); }

 private:
  std::unique_ptr<FluxoDeAudio> f_;
};

// What differs between the two device threads.
struct Papel {
  const char* thread;
  // The `falha_` texts are format patterns resolved at run time, outside fmt's compile-time check,
  // and each takes one argument, the cause. The other texts are used as they stand.
  const char* falha_ao_criar_thread;
  const char* encerrou_sem_relatorio;
  const char* sem_device;
  const char* falha_ao_construir;
  const char* falha_ao_iniciar;
  const char* erro_na_stream;
  const char* iniciada;
};

constexpr Papel kCaptura{
    "qor-audio-capt",
    "falha ao criar a thread de áudio: {}",
    "a thread de áudio encerrou antes de reportar o estado",
    "nenhum device de saída de áudio (para loopback) encontrado no Windows",
    "falha ao construir a stream de captura: {}",
    "falha ao iniciar a stream: {}",
    "erro na stream de captura de áudio",
    "stream de captura de áudio iniciada",
};

constexpr Papel kReproducao{
    "qor-audio-saida",
    "falha ao criar a thread de saída: {}",
    "a thread de saída encerrou antes de reportar o estado",
    "nenhum device de saída de áudio no Windows",
    "falha ao construir a stream de reprodução: {}",
    "falha ao iniciar a saída: {}",
    "erro na stream de reprodução de áudio",
    "stream de reprodução de áudio iniciada",
};

// Loopback records what the device mixes, so it takes the mix format as it is and leaves rate and
// channel conversion to the assembly of blocks.
std::expected<FormatoDeStream, ErroAudio> config_de_loopback(DispositivoDeSaida& d) {
  auto mistura = d.formato_de_mistura();
  if (!mistura)
    return std::unexpected(
        ErroAudio::configuracao(fmt::format("sem formato de saída para loopback: {}", mistura.error())));
  QOR_LOG_DEBUG(kAlvoDevice, "config de loopback (mix format da saída) negociada", log::campo("rate", mistura->taxa),
                log::campo("ch", mistura->canais), log::campo("fmt", nome_curto(mistura->formato)));
  return *mistura;
}

std::expected<FormatoDeStream, ErroAudio> config_de_saida(DispositivoDeSaida& d) {
  // A failed query, an empty list and a list without a match all lead to the mix format below;
  // only its failure becomes an error.
  if (auto faixas = d.faixas_de_saida()) {
    const FaixaDeSaida* melhor = nullptr;
    for (const auto& f : *faixas) {
      // Only stereo ranges containing 48 kHz qualify, since blocks then go out without a change of
      // rate or channels.
      if (f.canais != 2 || f.taxa_minima > kTaxaDoBloco || f.taxa_maxima < kTaxaDoBloco) continue;
      // A lower number is a better format. The strict comparison keeps the first range on a tie.
      if (!melhor || prioridade_do_formato(f.formato) < prioridade_do_formato(melhor->formato)) melhor = &f;
    }
    if (melhor) return FormatoDeStream{2, kTaxaDoBloco, melhor->formato};
  }
  auto mistura = d.formato_de_mistura();
  if (!mistura)
    return std::unexpected(ErroAudio::configuracao(fmt::format("sem config de saída suportada: {}", mistura.error())));
  return *mistura;
}

// The device thread: open, report once, poll the stop flag, release (the
// stream before the device, the device before its layer: the members'
// order below).
struct Abertos {
  std::unique_ptr<CamadaDeAudio> camada;
  std::unique_ptr<DispositivoDeSaida> dispositivo;
  std::unique_ptr<StreamDeAudio> stream;
};

// Fills `a` step by step, so after an error it owns exactly what had been opened and the caller's
// scope releases it.
std::expected<Iniciado, ErroAudio> abrir_no_device(const Papel& papel, bool loopback, const FabricaDeCamada& fabrica,
                                                    Compartilhado& c, Abertos& a) {
  // An empty factory, a null layer and a missing default device all end in the same "no device"
  // error.
  a.camada = fabrica ? fabrica() : nullptr;
  if (a.camada) a.dispositivo = a.camada->dispositivo_de_saida_padrao();
  if (!a.dispositivo) return std::unexpected(ErroAudio::captura(papel.sem_device));

  std::expected<FormatoDeStream, ErroAudio> formato;
  if (loopback) {
    auto nome = a.dispositivo->nome();
    QOR_LOG_DEBUG(kAlvoDevice, "device de saída para loopback WASAPI escolhido",
                  log::campo("device", nome ? *nome : std::string("<desconhecido>")));
    formato = config_de_loopback(*a.dispositivo);
  } else {
    formato = config_de_saida(*a.dispositivo);
  }
  if (!formato) return std::unexpected(formato.error());
  const FormatoDeStream fmt_ = *formato;

  // Reserved before any callback can run: 20 ms more than the one-second limit, so appending up to
  // the limit does not grow the ring. At 48 kHz stereo that is 2 * (48000 + 960) = 97920 samples
  // against a limit of 96000. The lock is released at the end of this statement.
  c.fila.travar().reservar(canais_ou_um(fmt_.canais) * (fmt_.taxa + fmt_.taxa / 50));

  const char* erro_na_stream = papel.erro_na_stream;
  ErroDeStream erro = [erro_na_stream](std::string_view e) {
    QOR_LOG_ERROR(kAlvoFluxo, erro_na_stream, log::campo("erro", e));
  };
  FilaDeAmostras* fila = &c.fila;
  const FormatoDeAmostra amostra = fmt_.formato;
  std::expected<std::unique_ptr<StreamDeAudio>, std::string> stream;
  if (loopback) {
    const std::size_t limite = limite_da_fila(fmt_.taxa, fmt_.canais);
    stream = a.dispositivo->construir_loopback(
        fmt_,
        [fila, amostra, limite](const std::byte* d, std::size_t n) noexcept {
          try {
            anexar_convertidas(amostra, d, n, *fila, limite);
          } catch (...) {
            // Only a queue grown past its room can throw (out of memory);
            // the buffer is lost rather than the device thread.
          }
        },
        std::move(erro));
  } else {
    stream = a.dispositivo->construir_saida(
        fmt_, [fila, amostra](std::byte* d, std::size_t n) noexcept { preencher_da_fila(amostra, d, n, *fila); },
        std::move(erro));
  }
  if (!stream) return std::unexpected(ErroAudio::captura(fmt::format(fmt::runtime(papel.falha_ao_construir), stream.error())));
  a.stream = std::move(*stream);
  if (auto r = a.stream->iniciar(); !r) {
    // A stream that did not start is released here, before the opener receives the report.
    a.stream.reset();
    return std::unexpected(ErroAudio::captura(fmt::format(fmt::runtime(papel.falha_ao_iniciar), r.error())));
  }
  QOR_LOG_DEBUG(kAlvoFluxo, papel.iniciada, log::campo("rate", fmt_.taxa), log::campo("ch", fmt_.canais));
  return Iniciado{fmt_.taxa, fmt_.canais};
}

void rodar_no_device(const Papel& papel, bool loopback, FabricaDeCamada fabrica, std::shared_ptr<Compartilhado> c,
                     std::promise<Relatorio> relatorio) {
  // Being local, this is destroyed before the parameter `c`, so the stream goes while the queue
  // its callbacks point to still exists.
  Abertos a;
  auto r = abrir_no_device(papel, loopback, fabrica, *c, a);
  const bool ok = r.has_value();
  // Wakes the opener, which is blocked in `abrir` until this point.
  relatorio.set_value(std::move(r));
  if (!ok) return;
  while (!c->parar.load()) std::this_thread::sleep_for(kIntervaloDeParada);
}

std::expected<std::unique_ptr<FluxoDeAudio>, ErroAudio> abrir(const Papel& papel, bool loopback,
                                                              FabricaDeCamada fabrica) {
  auto c = std::make_shared<Compartilhado>();
  // A promise can only be moved; holding it by shared pointer keeps the lambda below copyable.
  auto promessa = std::make_shared<std::promise<Relatorio>>();
  auto futuro = promessa->get_future();
  // `papel` may be captured by reference because both roles are constants with static lifetime, so
  // they outlive the thread.
  auto t = ThreadNomeada::iniciar(papel.thread, [&papel, loopback, fabrica = std::move(fabrica), c, promessa] {
    // The promise is moved out so that it dies with the call. If the body throws before reporting,
    // the future then fails; left in `promessa`, which the opener also holds, it would leave the
    // opener waiting forever.
    rodar_no_device(papel, loopback, fabrica, c, std::move(*promessa));
  });
  if (!t) return std::unexpected(ErroAudio::captura(fmt::format(fmt::runtime(papel.falha_ao_criar_thread), t.error())));
  std::optional<Relatorio> r;
  try {
    r.emplace(futuro.get());
  } catch (const std::future_error&) {
    // The thread ended (its body failed) before it reported.
  }
  if (!r) {
    (void)t->juntar();
    return std::unexpected(ErroAudio::captura(papel.encerrou_sem_relatorio));
  }
  // The join comes before the return, so the thread has already released the layer and device when
  // the caller sees the error.
  if (!*r) {
    (void)t->juntar();
    return std::unexpected(std::move(r->error()));
  }
  return std::make_unique<FluxoDeAudio>(std::move(c), std::move(*t), **r);
}

}  // namespace

FabricaDeCamada camada_do_sistema() { return fabrica_pulse(); }

std::expected<std::unique_ptr<FonteAudio>, ErroAudio> abrir_captura_de_audio(FabricaDeCamada camada) {
  // `true` selects the loopback path; an error from `abrir` goes straight back to the caller.
  auto f = QOR_TRY(abrir(kCaptura, true, std::move(camada)));
  return std::make_unique<FonteDeLoopback>(std::move(f));
}

std::expected<std::unique_ptr<SaidaAudio>, ErroAudio> abrir_reproducao(FabricaDeCamada camada) {
  auto f = QOR_TRY(abrir(kReproducao, false, std::move(camada)));
  return std::make_unique<SaidaDeReproducao>(std::move(f));
}

EstadoDoFluxo estado_do_fluxo(const FonteAudio& fonte) {
  auto* f = dynamic_cast<const FonteDeLoopback*>(&fonte);
  return f ? f->estado() : EstadoDoFluxo{};
}

EstadoDoFluxo estado_do_fluxo(const SaidaAudio& saida) {
  auto* s = dynamic_cast<const SaidaDeReproducao*>(&saida);
  return s ? s->estado() : EstadoDoFluxo{};
}

}  // namespace qor::audio

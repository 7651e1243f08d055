/*
 * Connects to a PulseAudio server, finds its default sink, and builds streams that play to that
 * sink or record from its monitor source. The layer owns a threaded main loop and a context, which
 * the device and streams borrow as plain pointers, so those must be gone before the layer is.
 * Requests are asynchronous: the calling thread holds the loop's lock, sends one and sleeps in
 * `pa_threaded_mainloop_wait`, which releases the lock until a callback on the loop's thread
 * signals. Streams connect paused, and `iniciar` lets the sound flow.
 */
#include "qor-audio/dispositivo/pulse/camada_pulse.hpp"

#include <chrono>
#include <cstring>

#include <fmt/format.h>
#include <pulse/pulseaudio.h>

namespace qor::audio {
namespace {

// Record fragments and the playback target: PulseAudio has no default
// buffer size, and its own defaults hold up to 2 s of sound.
constexpr pa_usec_t kFragmentoDeCaptura = 10'000;
// Values are in microseconds. At 48,000 Hz in stereo F32 (8 bytes a frame), this 20 ms target is
// 960 frames or 7,680 bytes, and the 10 ms capture fragment is 3,840 bytes.
constexpr pa_usec_t kAlvoDeReproducao = 20'000;
// Limits only the wait for the connection in `conectar`.
constexpr pa_usec_t kPrazoDoServidor = 5'000'000;

std::optional<pa_sample_format_t> formato_pulse(FormatoDeAmostra f) {
  switch (f) {
    case FormatoDeAmostra::U8: return PA_SAMPLE_U8;
    case FormatoDeAmostra::I16: return PA_SAMPLE_S16LE;
    case FormatoDeAmostra::I32: return PA_SAMPLE_S32LE;
    case FormatoDeAmostra::F32: return PA_SAMPLE_FLOAT32LE;
    // Formats without a counterpart here make `construir` return an error before any stream is
    // created.
    default: return std::nullopt;
  }
}

// Any other format of the sink is taken as signed 32-bit: the server
// converts for our stream.
FormatoDeAmostra nosso_formato(pa_sample_format_t f) {
  switch (f) {
    case PA_SAMPLE_U8: return FormatoDeAmostra::U8;
    case PA_SAMPLE_S16LE: return FormatoDeAmostra::I16;
    case PA_SAMPLE_FLOAT32LE: return FormatoDeAmostra::F32;
    // All four results are formats `formato_pulse` accepts, so a mix format can be handed straight
    // back to build a stream.
    default: return FormatoDeAmostra::I32;
  }
}

// The main loop's lock, held for a scope.
class Trava {
 public:
  // The loop's thread holds this lock while it runs callbacks, so none runs during the scope. For
  // the same reason a `Trava` must not be created inside a callback.
  explicit Trava(pa_threaded_mainloop* m) : m_(m) { pa_threaded_mainloop_lock(m_); }
  ~Trava() { pa_threaded_mainloop_unlock(m_); }
  Trava(const Trava&) = delete;
  Trava& operator=(const Trava&) = delete;

 private:
  pa_threaded_mainloop* m_;
};

// Answer to the sink query. `pronto` says the query has ended and `achou` that it gave a sink; the
// strings are copies because PulseAudio's own structure is valid only during the callback.
struct InfoDoSink {
  bool pronto = false;
  bool achou = false;
  std::string descricao;
  std::string monitor;
  pa_sample_spec amostragem{};
};

// One record or playback stream. PulseAudio's callbacks receive `this`, so the object must stay at
// one address from `conectar` until its destructor has unhooked them.
class StreamPulse final : public StreamDeAudio {
 public:
  StreamPulse(pa_threaded_mainloop* m, pa_context* c, bool captura, pa_sample_format_t fmt, std::size_t bytes,
              DadosDeEntrada entrada, DadosDeSaida saida, ErroDeStream erro)
      : m_(m), c_(c), captura_(captura), fmt_(fmt), bytes_(bytes), entrada_(std::move(entrada)),
        saida_(std::move(saida)), erro_(std::move(erro)) {}

  ~StreamPulse() override {
    if (!s_) return;
    // Getting the lock waits for a callback in progress to finish. With the hooks then removed
    // under it, none can reach this object afterwards.
    Trava t(m_);
    pa_stream_set_state_callback(s_, nullptr, nullptr);
    pa_stream_set_read_callback(s_, nullptr, nullptr);
    pa_stream_set_write_callback(s_, nullptr, nullptr);
    pa_stream_disconnect(s_);
    pa_stream_unref(s_);
  }

  // Under the main loop's lock: connects corked and waits until the server
  // has the stream ready (or refused it).
  std::expected<void, std::string> conectar(const pa_sample_spec& amostragem, const std::string& device) {
    s_ = pa_stream_new(c_, captura_ ? "qorbridge captura" : "qorbridge reprodução", &amostragem, nullptr);
    if (!s_) return std::unexpected(pa_strerror(pa_context_errno(c_)));
    // Set before connecting, so that no state change the loop below waits for goes without a
    // signal.
    pa_stream_set_state_callback(s_, &StreamPulse::ao_mudar, this);
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);  // every field (uint32_t)-1: the server's choice
    // With latency adjustment the server tunes the device's buffering towards the size asked for
    // below, instead of adding that size on top. Starting corked keeps the stream paused until
    // `iniciar`.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    int r;
    if (captura_) {
      attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentoDeCaptura, &amostragem));
      pa_stream_set_read_callback(s_, &StreamPulse::ao_ler, this);
      r = pa_stream_connect_record(s_, device.c_str(), &attr, flags);
    } else {
      attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kAlvoDeReproducao, &amostragem));
      pa_stream_set_write_callback(s_, &StreamPulse::ao_escrever, this);
      r = pa_stream_connect_playback(s_, device.c_str(), &attr, flags, nullptr, nullptr);
    }
    if (r < 0) return std::unexpected(pa_strerror(pa_context_errno(c_)));
    // A wake-up says only that something signalled this shared loop, so the state is read again
    // each time.
    for (;;) {
      const auto e = pa_stream_get_state(s_);
      if (e == PA_STREAM_READY) return {};
      if (!PA_STREAM_IS_GOOD(e)) return std::unexpected(pa_strerror(pa_context_errno(c_)));
      pa_threaded_mainloop_wait(m_);
    }
  }

  std::expected<void, std::string> iniciar() override {
    Trava t(m_);
    bool feito = false;
    int sucesso = 0;
    // Carries pointers to this call's locals into the callback, which must be a plain function and
    // so cannot capture them.
    struct Espera {
      StreamPulse* s;
      bool* feito;
      int* sucesso;
    } espera{this, &feito, &sucesso};
    pa_operation* op = pa_stream_cork(
        s_, 0,
        [](pa_stream*, int ok, void* u) {
          auto* e = static_cast<Espera*>(u);
          *e->feito = true;
          *e->sucesso = ok;
          pa_threaded_mainloop_signal(e->s->m_, 0);
        },
        &espera);
    if (!op) return std::unexpected(pa_strerror(pa_context_errno(c_)));
    while (!feito && pa_stream_get_state(s_) == PA_STREAM_READY) pa_threaded_mainloop_wait(m_);
    pa_operation_unref(op);
    // `feito` remains false if the stream left the ready state before an answer came, and
    // `sucesso` remains 0 if the server turned the request down.
    if (!feito || !sucesso) return std::unexpected(pa_strerror(pa_context_errno(c_)));
    return {};
  }

 private:
  static void ao_mudar(pa_stream* s, void* u) {
    auto* self = static_cast<StreamPulse*>(u);
    const auto e = pa_stream_get_state(s);
    // A failure before the stream was ever ready is returned by `conectar`, so the error callback
    // hears only of later ones.
    if (e == PA_STREAM_FAILED && self->pronta_) self->erro_(pa_strerror(pa_context_errno(self->c_)));
    if (e == PA_STREAM_READY) self->pronta_ = true;
    pa_threaded_mainloop_signal(self->m_, 0);
  }

  static void ao_ler(pa_stream* s, std::size_t, void* u) {
    auto* self = static_cast<StreamPulse*>(u);
    for (;;) {
      const void* dados = nullptr;
      std::size_t n = 0;
      // A length of zero means the buffer is empty, and then there is no fragment to drop.
      if (pa_stream_peek(s, &dados, &n) < 0 || n == 0) return;
      // A hole (no data, only a length) is skipped.
      if (dados) self->entrada_(static_cast<const std::byte*>(dados), n / self->bytes_);
      // Needed after a hole as well, because `pa_stream_peek` gives the same fragment until it is
      // dropped.
      pa_stream_drop(s);
    }
  }

  // Fills the bytes the server asks for directly in memory it lends. It may lend less than
  // requested, hence the loop.
  static void ao_escrever(pa_stream* s, std::size_t pedido, void* u) {
    auto* self = static_cast<StreamPulse*>(u);
    while (pedido > 0) {
      void* dados = nullptr;
      std::size_t n = pedido;
      if (pa_stream_begin_write(s, &dados, &n) < 0 || !dados || n == 0) return;
      // Only whole samples are handed on: 10 lent bytes of 4-byte samples become 8. If nothing is
      // left, the loan is cancelled, as it was begun and will not be written.
      n -= n % self->bytes_;
      if (n == 0) {
        pa_stream_cancel_write(s);
        return;
      }
      self->saida_(static_cast<std::byte*>(dados), n / self->bytes_);
      if (pa_stream_write(s, dados, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      // The minimum keeps the unsigned count from wrapping if more was written than remained.
      pedido -= std::min(pedido, n);
    }
  }

  pa_threaded_mainloop* m_;
  pa_context* c_;
  bool captura_;
  pa_sample_format_t fmt_;
  std::size_t bytes_;  // per sample
  DadosDeEntrada entrada_;
  DadosDeSaida saida_;
  ErroDeStream erro_;
  pa_stream* s_ = nullptr;
  bool pronta_ = false;
};

// Works from the sink's description, format and monitor name as they were at lookup; later changes
// on the server do not show here.
class DispositivoPulse final : public DispositivoDeSaida {
 public:
  DispositivoPulse(pa_threaded_mainloop* m, pa_context* c, std::string sink, InfoDoSink info)
      : m_(m), c_(c), sink_(std::move(sink)), info_(std::move(info)) {}

  std::expected<std::string, std::string> nome() override { return info_.descricao; }

  std::expected<FormatoDeStream, std::string> formato_de_mistura() override {
    return FormatoDeStream{info_.amostragem.channels, info_.amostragem.rate, nosso_formato(info_.amostragem.format)};
  }

  std::expected<std::vector<FaixaDeSaida>, std::string> faixas_de_saida() override {
    // Dereferenced without a test because this class's `formato_de_mistura` always returns a
    // value. The range has equal ends, such as 48,000 to 48,000.
    const auto f = *formato_de_mistura();
    return std::vector<FaixaDeSaida>{{f.canais, f.taxa, f.taxa, f.formato}};
  }

  std::expected<std::unique_ptr<StreamDeAudio>, std::string> construir_loopback(const FormatoDeStream& formato,
                                                                                DadosDeEntrada dados,
                                                                                ErroDeStream erro) override {
    return construir(true, formato, std::move(dados), {}, std::move(erro));
  }

  std::expected<std::unique_ptr<StreamDeAudio>, std::string> construir_saida(const FormatoDeStream& formato,
                                                                             DadosDeSaida dados,
                                                                             ErroDeStream erro) override {
    return construir(false, formato, {}, std::move(dados), std::move(erro));
  }

 private:
  std::expected<std::unique_ptr<StreamDeAudio>, std::string> construir(bool captura, const FormatoDeStream& formato,
                                                                      DadosDeEntrada entrada, DadosDeSaida saida,
                                                                      ErroDeStream erro) {
    const auto fmt = formato_pulse(formato.formato);
    if (!fmt) return std::unexpected(fmt::format("formato {} não é aceito pelo PulseAudio", nome_curto(formato.formato)));
    pa_sample_spec amostragem{*fmt, formato.taxa, static_cast<std::uint8_t>(formato.canais)};
    // The channel count is tested at its full 16 bits, because the narrowing above would turn 258
    // channels into a valid-looking 2.
    if (formato.canais > PA_CHANNELS_MAX || !pa_sample_spec_valid(&amostragem))
      return std::unexpected(fmt::format("formato de {} canais a {} Hz inválido", formato.canais, formato.taxa));
    // Declared outside the lock's scope: if connecting fails, the lock is released before the
    // stream's destructor takes it.
    auto s = std::make_unique<StreamPulse>(m_, c_, captura, *fmt, bytes_por_amostra(formato.formato),
                                           std::move(entrada), std::move(saida), std::move(erro));
    {
      Trava t(m_);
      if (auto r = s->conectar(amostragem, captura ? info_.monitor : sink_); !r) return std::unexpected(r.error());
    }
    return s;
  }

  pa_threaded_mainloop* m_;
  pa_context* c_;
  std::string sink_;
  InfoDoSink info_;
};

// Owns the main loop and the context; its device and streams live inside it.
class CamadaPulse final : public CamadaDeAudio {
 public:
  explicit CamadaPulse(std::optional<std::string> servidor) : servidor_(std::move(servidor)) {}

  ~CamadaPulse() override {
    if (!m_) return;
    if (c_) {
      {
        Trava t(m_);
        pa_context_set_state_callback(c_, nullptr, nullptr);
        pa_context_disconnect(c_);
        pa_context_unref(c_);
      }
    }
    // Must run without the lock, since it waits for the loop's thread, which may need the lock to
    // finish.
    pa_threaded_mainloop_stop(m_);
    pa_threaded_mainloop_free(m_);
  }

  // Makes two queries in turn: the server's information gives the default sink's name, and that
  // name gives the sink's details. A failure at any step gives null.
  std::unique_ptr<DispositivoDeSaida> dispositivo_de_saida_padrao() override {
    if (!conectar()) return nullptr;
    Trava t(m_);
    std::string sink;
    bool pronto = false;
    struct EsperaServidor {
      CamadaPulse* c;
      std::string* sink;
      bool* pronto;
    } es{this, &sink, &pronto};
    pa_operation* op = pa_context_get_server_info(
        c_,
        [](pa_context*, const pa_server_info* i, void* u) {
          auto* e = static_cast<EsperaServidor*>(u);
          // A failed query arrives with a null `i`. `pronto` is still set, so the wait ends and
          // the empty name leads to null.
          if (i && i->default_sink_name) *e->sink = i->default_sink_name;
          *e->pronto = true;
          pa_threaded_mainloop_signal(e->c->m_, 0);
        },
        &es);
    if (!esperar(op, pronto) || sink.empty()) return nullptr;

    InfoDoSink info;
    struct EsperaSink {
      CamadaPulse* c;
      InfoDoSink* info;
    } ek{this, &info};
    op = pa_context_get_sink_info_by_name(
        c_, sink.c_str(),
        [](pa_context*, const pa_sink_info* i, int fim, void* u) {
          auto* e = static_cast<EsperaSink*>(u);
          // The answer comes as a list: one call per sink with `fim` at 0, then a last call with
          // it positive at the end or negative on error. Only that last call ends the wait.
          if (fim != 0) {
            e->info->pronto = true;
            pa_threaded_mainloop_signal(e->c->m_, 0);
            return;
          }
          if (!i) return;
          e->info->achou = true;
          e->info->descricao = i->description ? i->description : "";
          // Null becomes an empty string, since a `std::string` cannot be assigned a null pointer.
          e->info->monitor = i->monitor_source_name ? i->monitor_source_name : "";
          e->info->amostragem = i->sample_spec;
        },
        &ek);
    // A sink with no monitor source is refused, as loopback streams record from it.
    if (!esperar(op, info.pronto) || !info.achou || info.monitor.empty()) return nullptr;
    return std::make_unique<DispositivoPulse>(m_, c_, std::move(sink), std::move(info));
  }

 private:
  // Under the lock: waits for an operation's callback, or for the context
  // to fail.
  bool esperar(pa_operation* op, const bool& pronto) {
    if (!op) return false;
    while (!pronto && pa_context_get_state(c_) == PA_CONTEXT_READY) pa_threaded_mainloop_wait(m_);
    pa_operation_unref(op);
    // False when the context stopped being ready before the callback ran.
    return pronto;
  }

  // Creates the loop and context, starts the loop's thread and waits for the server. On failure,
  // what was created stays in `m_` and `c_` for the destructor to release.
  bool conectar() {
    m_ = pa_threaded_mainloop_new();
    if (!m_) return false;
    c_ = pa_context_new(pa_threaded_mainloop_get_api(m_), "qorbridge");
    if (!c_) return false;
    pa_context_set_state_callback(
        c_, [](pa_context*, void* u) { pa_threaded_mainloop_signal(static_cast<CamadaPulse*>(u)->m_, 0); }, this);
    if (pa_threaded_mainloop_start(m_) < 0) return false;
    Trava t(m_);
    // A null name lets the library pick its default server, and the flag stops it from launching
    // one when none is running.
    if (pa_context_connect(c_, servidor_ ? servidor_->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return false;
    // A server that accepts the connection but never answers must not hold
    // the device thread forever.
    bool expirou = false;
    struct Prazo {
      CamadaPulse* c;
      bool* expirou;
    } prazo{this, &expirou};
    // The timer takes an absolute time, hence the current clock plus the limit. Its callback wakes
    // the wait below, which would otherwise sleep until the context changed state.
    pa_time_event* timer = pa_context_rttime_new(
        c_, pa_rtclock_now() + kPrazoDoServidor,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* u) {
          auto* p = static_cast<Prazo*>(u);
          *p->expirou = true;
          pa_threaded_mainloop_signal(p->c->m_, 0);
        },
        &prazo);
    bool ok = false;
    for (;;) {
      const auto e = pa_context_get_state(c_);
      if (e == PA_CONTEXT_READY) {
        ok = true;
        break;
      }
      // Tested after the ready state, so a connection completed just as the time runs out still
      // counts.
      if (!PA_CONTEXT_IS_GOOD(e) || expirou) break;
      pa_threaded_mainloop_wait(m_);
    }
    // Freed while the lock is still held, because its callback points at locals that end with this
    // method.
    if (timer) pa_threaded_mainloop_get_api(m_)->time_free(timer);
    return ok;
  }

  std::optional<std::string> servidor_;
  pa_threaded_mainloop* m_ = nullptr;
  pa_context* c_ = nullptr;
};

}  // namespace

// The server name is copied into each layer, so the factory can be called repeatedly and each
// layer has its own loop and connection. Nothing connects until a layer is asked for its device.
FabricaDeCamada fabrica_pulse(std::optional<std::string> servidor) {
  return [servidor = std::move(servidor)]() -> std::unique_ptr<CamadaDeAudio> {
    return std::make_unique<CamadaPulse>(servidor);
  };
}

}  // namespace qor::audio

// The host's capture thread at full tilt: a private Xvfb at 1920 × 1080, a
// child process redrawing the top half of the screen every 16.7 ms (moving
// bars, so every frame changes), the thread at 60 fps and 4000 kbps feeding a
// consumer for 10 s. Printed: frames per second, the latency from the
// capture instant to the consumer taking the frame (p50, p99), the time per
// frame in the capturer's call (its wait for damage and the grab), and in the encoder (BGRA→I420 conversion and x264; the
// conversion's part timed apart in the baseline, which converts on its own),
// and the process's CPU in cores. Baseline, same run and scene: grab, convert
// and encode back to back on one thread without the loop.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "qor-capture/x11/capturador_x11.hpp"
#include "qor-host/captura/fonte_de_video.hpp"
#include "qor-video/codificador/bgra_para_i420.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace {

using Relogio = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr auto kDuracao = 10s;
constexpr std::uint32_t kLargura = 1920, kAltura = 1080, kFps = 60, kKbps = 4000;

// Sums the CPU time of all threads of this process. The scene and the X server are separate
// processes and are not counted.
double cpu_do_processo() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The scene: bars that move every 16.7 ms over the top half.
pid_t iniciar_cena(const std::string& display) {
  const pid_t pid = fork();
  // The parent returns at once with the child's pid. The child never returns from this function:
  // it draws until a signal ends it.
  if (pid != 0) return pid;
  Display* d = XOpenDisplay(display.c_str());
  // _exit skips the exit handlers and stdio buffers that the child inherited from the parent.
  if (!d) _exit(1);
  const Window raiz = DefaultRootWindow(d);
  GC gc = XCreateGC(d, raiz, 0, nullptr);
  // The schedule is kept as an absolute time that advances by a fixed step, so time spent drawing
  // does not add up as drift.
  timespec proximo{};
  clock_gettime(CLOCK_MONOTONIC, &proximo);
  for (unsigned quadro = 0;; ++quadro) {
    for (unsigned barra = 0; barra < 48; ++barra) {
      // The frame number enters the colour, so a bar's colour differs from one frame to the next
      // even where the bars overlap their old positions.
      XSetForeground(d, gc, ((barra * 0x351f7u) ^ (quadro * 0x10101u)) & 0xffffffu);
      // 48 bars of 40 pixels add up to the full 1920, and the whole row shifts 7 pixels a frame.
      // Bar 47 in frame 10 starts at (1880 + 70) % 1920 = 30.
      XFillRectangle(d, raiz, gc, static_cast<int>((barra * 40 + quadro * 7) % kLargura), 0, 40, kAltura / 2);
    }
    // Waits until the server has handled the drawing, so requests do not pile up and reach the
    // screen in bursts.
    XSync(d, False);
    proximo.tv_nsec += 16'666'667;
    // clock_nanosleep rejects a nanosecond part of 1,000,000,000 or more. From 990,000,000 the
    // step gives 1,006,666,667, which becomes one more second and 6,666,667.
    if (proximo.tv_nsec >= 1'000'000'000) {
      proximo.tv_nsec -= 1'000'000'000;
      ++proximo.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &proximo, nullptr);
  }
}

// Samples in milliseconds, shared by the timing wrappers and the consumer, which may run on
// different threads. The mutex covers only the appends in por; imprimir reads without it, so
// writers must have stopped by then.
struct Tempos {
  std::mutex m;
  std::vector<double> captura_ms, conversao_ms, codificacao_ms, latencia_ms;
  void por(std::vector<double> Tempos::*v, Relogio::duration d) {
    std::lock_guard g(m);
    (this->*v).push_back(std::chrono::duration<double, std::milli>(d).count());
  }
};

// Takes its own copy because it sorts. The index is q times the count, rounded down: 600 samples
// at 0.99 give index 594. The clamp keeps q = 1 inside the vector, and an empty list gives 0.
double quantil(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}
double media(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

// Stands in for the real capturer and forwards every call, timing only capturar. The loop under
// test therefore runs unchanged while its samples go to the shared Tempos.
class CapturadorCronometrado final : public qor::capture::Capturador {
 public:
  CapturadorCronometrado(std::unique_ptr<qor::capture::Capturador> c, std::shared_ptr<Tempos> t)
      : c_(std::move(c)), t_(std::move(t)) {}
  std::expected<std::vector<qor::capture::MonitorDaCaptura>, qor::capture::ErroCaptura> telas() override {
    return c_->telas();
  }
  std::expected<qor::capture::Quadro, qor::capture::ErroCaptura> capturar() override {
    const auto a = Relogio::now();
    auto q = c_->capturar();
    // Calls that brought a picture: the wait for damage and the grab.
    if (q) t_->por(&Tempos::captura_ms, Relogio::now() - a);
    return q;
  }
  std::expected<void, qor::capture::ErroCaptura> selecionar_tela(std::uint32_t id) override {
    return c_->selecionar_tela(id);
  }
  qor::capture::Dimensoes dimensoes() const override { return c_->dimensoes(); }
  std::expected<void, qor::capture::ErroCaptura> reiniciar() override { return c_->reiniciar(); }

 private:
  std::unique_ptr<qor::capture::Capturador> c_;
  std::shared_ptr<Tempos> t_;
};

// The same arrangement for the encoder. Every codificar call is recorded, including those that
// return an error or no frames.
class CodificadorCronometrado final : public qor::video::Codificador {
 public:
  CodificadorCronometrado(std::unique_ptr<qor::video::Codificador> c, std::shared_ptr<Tempos> t)
      : c_(std::move(c)), t_(std::move(t)) {}
  qor::proto::CodecKind codec() const override { return c_->codec(); }
  qor::video::Dimensoes dimensoes() const override { return c_->dimensoes(); }
  std::expected<std::vector<qor::video::QuadroCodificado>, qor::video::ErroVideo> codificar(
      const qor::video::ImagemBgra& imagem, bool chave) override {
    const auto a = Relogio::now();
    auto r = c_->codificar(imagem, chave);
    t_->por(&Tempos::codificacao_ms, Relogio::now() - a);
    return r;
  }
  std::expected<void, qor::video::ErroVideo> definir_bitrate(std::uint32_t kbps) override {
    return c_->definir_bitrate(kbps);
  }
  bool recuperar_pela_referencia_longa() override { return c_->recuperar_pela_referencia_longa(); }

 private:
  std::unique_ptr<qor::video::Codificador> c_;
  std::shared_ptr<Tempos> t_;
};

// The frame rate divides by the nominal duration, not by a measured one. A list that was never
// filled prints as 0.00, as the conversion does for the capture loop.
void imprimir(const char* nome, Tempos& t, std::size_t quadros, double cores) {
  std::printf("%s: %.1f quadros/s, latência p50 %.2f ms p99 %.2f ms, captura (espera + agarre) %.2f ms, conversão %.2f ms, "
              "codificação %.2f ms por quadro, CPU %.2f núcleos\n",
              nome, static_cast<double>(quadros) / std::chrono::duration<double>(kDuracao).count(),
              quantil(t.latencia_ms, 0.5), quantil(t.latencia_ms, 0.99), media(t.captura_ms), media(t.conversao_ms),
              media(t.codificacao_ms), cores);
}

// Runs the real capture thread with timed parts plugged in, while this thread acts as the
// consumer. Returns false if the encoder or the capture fails to start, or if the frame channel
// ends early.
bool laco(const std::string& display) {
  auto tempos = std::make_shared<Tempos>();
  // Start of the stream in clock ticks, with 0 meaning not yet set. It is written through the
  // clock callback and read by the consumer, hence the atomic.
  auto origem = std::make_shared<std::atomic<std::int64_t>>(0);
  qor::host::AmbienteDaCaptura a;
  // The callbacks outlive this scope's hold on them, since the environment is moved into
  // iniciar_captura, so they capture by value and share ownership of the samples.
  a.abrir_captura = [display, tempos]()
      -> std::expected<std::unique_ptr<qor::capture::Capturador>, qor::capture::ErroCaptura> {
    auto c = qor::capture::x11::abrir_captura_x11(display);
    if (!c) return std::unexpected(c.error());
    return std::make_unique<CapturadorCronometrado>(std::move(*c), tempos);
  };
  // The loop's first reading of the clock is its stream start.
  a.agora = [origem] {
    const auto t = Relogio::now();
    std::int64_t zero = 0;
    // The exchange succeeds only while the value is still 0, so the first call fixes the origin
    // and later calls leave it alone.
    origem->compare_exchange_strong(zero, t.time_since_epoch().count());
    return t;
  };
  a.variavel = [](std::string_view) { return std::optional<std::string>(); };
  a.adaptativa = [] { return false; };
  auto c = qor::host::abrir_codificador({kLargura, kAltura, 0, 0, "tela"}, kFps, kKbps, {});
  if (!c) return false;
  // The io_context is never run here; it only supplies an executor for the channels and the
  // capture.
  boost::asio::io_context io;
  auto [g_tx, g_rx] = qor::criar_canal<qor::proto::GeometriaDaTela>(io.get_executor(), {.mensagens = 4});
  auto [p_tx, p_rx] = qor::criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = 2});
  // Read after the encoder has been opened, so its setup is not charged to the loop.
  const double cpu0 = cpu_do_processo();
  auto fonte = qor::host::iniciar_captura(io.get_executor(),
                                          std::make_unique<CodificadorCronometrado>(std::move(*c), tempos), kFps,
                                          kKbps, std::move(g_tx), std::move(p_tx), std::nullopt, std::move(a));
  if (!fonte) return false;
  // The receiver is moved into a local and the emptied optional is cleared, so this function alone
  // decides when the channel closes.
  auto quadros = std::move(*fonte->quadros);
  fonte->quadros.reset();
  std::size_t n = 0;
  const auto fim = Relogio::now() + kDuracao;
  while (Relogio::now() < fim) {
    // Blocks until a frame arrives, so the last pass may run slightly beyond the deadline.
    auto q = quadros.receber_bloqueando();
    if (!q) return false;
    // A frame's stamp is relative to the stream start, so adding the two gives the capture
    // instant. With a start at 5.000 s, a stamp of 0.250 s and a clock at 5.262 s, the latency is
    // 12 ms.
    const auto inicio = Relogio::time_point(Relogio::duration(origem->load()));
    tempos->por(&Tempos::latencia_ms, Relogio::now() - (inicio + q->carimbo));
    ++n;
  }
  // CPU seconds over wall seconds: 12 s of CPU in the 10 s run is 1.2 cores. Reading it before the
  // shutdown below keeps that work out.
  const double cores = (cpu_do_processo() - cpu0) / std::chrono::duration<double>(kDuracao).count();
  quadros.fechar();
  fonte->parar();
  imprimir("laço de captura", *tempos, n, cores);
  return true;
}

// Does the same work in sequence on this thread. The encoder is given the BGRA picture, not the
// planes made here, so the separate conversion exists only to be timed, and it adds to this run's
// latency and CPU.
bool linha_de_base(const std::string& display) {
  Tempos t;
  auto cap = qor::capture::x11::abrir_captura_x11(display);
  auto c = qor::host::abrir_codificador({kLargura, kAltura, 0, 0, "tela"}, kFps, kKbps, {});
  if (!cap || !c) return false;
  // I420 keeps brightness at full size and each colour plane at half width and half height:
  // 2,073,600 bytes for y and 518,400 each for u and v.
  std::vector<std::uint8_t> y(kLargura * kAltura), u(kLargura * kAltura / 4), v(kLargura * kAltura / 4);
  std::size_t n = 0;
  bool primeiro = true;
  const double cpu0 = cpu_do_processo();
  const auto fim = Relogio::now() + kDuracao;
  while (Relogio::now() < fim) {
    const auto antes = Relogio::now();
    auto q = (*cap)->capturar();
    // A call that brings no picture is retried until the deadline and leaves no sample.
    if (!q) continue;
    t.por(&Tempos::captura_ms, Relogio::now() - antes);
    const qor::video::ImagemBgra img{q->pixels, q->stride, q->largura, q->altura};
    const auto a = Relogio::now();
    qor::video::bgra_para_i420(img, {y.data(), static_cast<int>(kLargura), u.data(), static_cast<int>(kLargura / 2),
                                     v.data(), static_cast<int>(kLargura / 2)});
    const auto b = Relogio::now();
    // Only the first frame is requested as a key frame.
    auto r = (*c)->codificar(img, primeiro);
    const auto e = Relogio::now();
    primeiro = false;
    if (!r) return false;
    t.por(&Tempos::conversao_ms, b - a);
    t.por(&Tempos::codificacao_ms, e - b);
    // Counted from the capturer's own instant to the end of encoding; no hand-over to a consumer
    // is involved.
    t.por(&Tempos::latencia_ms, e - q->instante);
    ++n;
  }
  const double cores = (cpu_do_processo() - cpu0) / std::chrono::duration<double>(kDuracao).count();
  imprimir("linha de base (captura, conversão e codificação em sequência, sem o laço)", t, n, cores);
  return true;
}

}  // namespace

int main() {
  auto xvfb = qor::x11::teste::Xvfb::iniciar();
  if (!xvfb) {
    std::fprintf(stderr, "Xvfb: %s\n", xvfb.error().c_str());
    return 1;
  }
  // Forked before laco starts the capture, and kept running through both measurements so that they
  // see the same kind of scene.
  const pid_t cena = iniciar_cena(xvfb->nome());
  std::printf("Xvfb %ux%u, cena redesenhando metade da tela a cada 16,7 ms; %u fps, %u kbps, %lld s cada\n", kLargura,
              kAltura, kFps, kKbps, static_cast<long long>(kDuracao.count()));
  // The baseline is skipped if the loop fails, but the scene process is still stopped and reaped
  // below.
  const bool ok = laco(xvfb->nome()) && linha_de_base(xvfb->nome());
  // The child draws in an endless loop, so it has to be signalled before waitpid can return.
  kill(cena, SIGTERM);
  waitpid(cena, nullptr, 0);
  std::printf("(no laço, a codificação inclui a conversão, que a linha de base mede à parte)\n");
  return ok ? 0 : 1;
}

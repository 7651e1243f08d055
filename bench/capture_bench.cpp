// Screen capture and what the host does with a frame, at 1080p.
// - agarre_xshm: one grab of a 1920 × 1080 output with a change pending (the
//   damage report has arrived; the wait is not measured). Aim: median
//   ≤ 1.5 ms. Beside it, in the same run, the baselines: the same rectangle
//   through plain XGetImage, and an 8 MiB memcpy.
// - nitidez_todos_os_blocos/N: a full sharpness pass of a desktop-like
//   picture (every tile) with N threads compressing; aim ≤ 30 ms wall.
//   "bytes" is the packet's size.
// - nitidez_sem_mudanca: a pass over an unchanged screen; aim ≤ 1 ms.
// - nitidez_aplicar: the viewer painting the full packet.
// - reduzir_por_2: 1920 × 1080 to 960 × 540.
// Per-call medians and 95th percentiles are the counters "mediana_ms" and
// "p95_ms".
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "qor-capture/passe_de_nitidez.hpp"
#include "qor-capture/reduzir_quadro.hpp"
#include "qor-capture/x11/capturador_x11.hpp"
#include "qor-x11/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace {

using namespace qor::capture;
using Relogio = std::chrono::steady_clock;

constexpr std::uint32_t kLargura = 1920;
constexpr std::uint32_t kAltura = 1080;

// Times each call of `f` and reports the median and the 95th percentile.
template <class F>
void medir(benchmark::State& s, F&& f) {
  std::vector<double> ms;
  for (auto _ : s) {
    const auto t0 = Relogio::now();
    f();
    const auto t1 = Relogio::now();
    const double segundos = std::chrono::duration<double>(t1 - t0).count();
    s.SetIterationTime(segundos);
    ms.push_back(segundos * 1000);
  }
  if (ms.empty()) return;
  std::ranges::sort(ms);
  s.counters["mediana_ms"] = ms[ms.size() / 2];
  s.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

struct Servidor {
  qor::x11::teste::Xvfb xvfb;
  qor::x11::Conexao cliente;
  GC gc;
};

// Started once for the grab benchmarks, stopped at exit.
Servidor* servidor() {
  static std::unique_ptr<Servidor> s = []() -> std::unique_ptr<Servidor> {
    auto xvfb = qor::x11::teste::Xvfb::iniciar();
    if (!xvfb) return nullptr;
    auto c = qor::x11::Conexao::abrir(xvfb->nome());
    if (!c) return nullptr;
    GC gc = XCreateGC(c->display(), c->raiz(), 0, nullptr);
    return std::make_unique<Servidor>(Servidor{std::move(*xvfb), std::move(*c), gc});
  }();
  return s.get();
}

void agarre_xshm(benchmark::State& s) {
  Servidor* srv = servidor();
  if (!srv) return s.SkipWithError("Xvfb não partiu");
  auto cap = x11::abrir_captura_x11(srv->xvfb.nome());
  if (!cap) return s.SkipWithError(cap.error().texto().c_str());
  benchmark::DoNotOptimize((*cap)->capturar());
  Display* d = srv->cliente.display();
  unsigned long cor = 0;
  std::vector<double> ms;
  for (auto _ : s) {
    XSetForeground(d, srv->gc, ++cor & 0xffffff);
    XFillRectangle(d, srv->cliente.raiz(), srv->gc, 10, 10, 50, 50);
    XSync(d, False);
    const auto t0 = Relogio::now();
    auto q = (*cap)->capturar();
    const auto t1 = Relogio::now();
    if (!q) return s.SkipWithError(q.error().texto().c_str());
    benchmark::DoNotOptimize(q->pixels.data());
    const double segundos = std::chrono::duration<double>(t1 - t0).count();
    s.SetIterationTime(segundos);
    ms.push_back(segundos * 1000);
  }
  std::ranges::sort(ms);
  s.counters["mediana_ms"] = ms[ms.size() / 2];
  s.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}
BENCHMARK(agarre_xshm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void base_xgetimage(benchmark::State& s) {
  Servidor* srv = servidor();
  if (!srv) return s.SkipWithError("Xvfb não partiu");
  Display* d = srv->cliente.display();
  medir(s, [&] {
    XImage* img = XGetImage(d, srv->cliente.raiz(), 0, 0, kLargura, kAltura, AllPlanes, ZPixmap);
    benchmark::DoNotOptimize(img);
    XDestroyImage(img);
  });
}
BENCHMARK(base_xgetimage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void base_memcpy_8mib(benchmark::State& s) {
  std::vector<std::uint8_t> de(8 << 20, 1), para(8 << 20);
  medir(s, [&] {
    std::memcpy(para.data(), de.data(), de.size());
    benchmark::DoNotOptimize(para.data());
    benchmark::ClobberMemory();
  });
}
BENCHMARK(base_memcpy_8mib)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// A desktop: a flat background, windows with title bars and rows of
// glyph-like marks, a gradient and a photo-like noisy area.
Quadro area_de_trabalho() {
  std::vector<std::uint8_t> b(std::size_t{kLargura} * kAltura * 4);
  std::mt19937 g(7);
  auto pixel = [&](std::uint32_t x, std::uint32_t y, std::uint8_t bb, std::uint8_t gg, std::uint8_t rr) {
    std::uint8_t* p = b.data() + (std::size_t{y} * kLargura + x) * 4;
    p[0] = bb, p[1] = gg, p[2] = rr, p[3] = 0;
  };
  for (std::uint32_t y = 0; y < kAltura; ++y)
    for (std::uint32_t x = 0; x < kLargura; ++x) pixel(x, y, 0x60, 0x40, 0x20);
  struct Janela {
    std::uint32_t x, y, l, a;
  };
  for (Janela j : {Janela{60, 40, 900, 700}, Janela{1000, 100, 860, 500}, Janela{300, 760, 1200, 280}}) {
    for (std::uint32_t y = j.y; y < j.y + j.a; ++y)
      for (std::uint32_t x = j.x; x < j.x + j.l; ++x) {
        const bool barra = y < j.y + 28;
        pixel(x, y, barra ? 0x80 : 0xf8, barra ? 0x50 : 0xf8, barra ? 0x30 : 0xf8);
      }
    for (std::uint32_t y = j.y + 40; y + 12 < j.y + j.a; y += 18)
      for (std::uint32_t x = j.x + 10; x + 10 < j.x + j.l; ++x)
        if (g() % 3 == 0)
          for (std::uint32_t dy = 0; dy < 10; ++dy)
            if (g() % 2) pixel(x, y + dy, 0x20, 0x20, 0x20);
  }
  for (std::uint32_t y = 560; y < 1040; ++y)
    for (std::uint32_t x = 1000; x < 1860; ++x)
      pixel(x, y, static_cast<std::uint8_t>(x + g() % 16), static_cast<std::uint8_t>(y + g() % 16),
            static_cast<std::uint8_t>((x + y) / 4 + g() % 16));
  return Quadro::com_bytes(std::move(b), kLargura, kAltura, kLargura * 4);
}

void nitidez_todos_os_blocos(benchmark::State& s) {
  const Quadro q = area_de_trabalho();
  PasseDeNitidez passe(static_cast<unsigned>(s.range(0)));
  std::size_t bytes = 0;
  medir(s, [&] {
    passe.reiniciar();
    auto pacote = passe.gerar(q);
    bytes = pacote ? pacote->size() : 0;
  });
  s.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(nitidez_todos_os_blocos)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void nitidez_sem_mudanca(benchmark::State& s) {
  const Quadro q = area_de_trabalho();
  PasseDeNitidez passe;
  passe.gerar(q);
  medir(s, [&] { benchmark::DoNotOptimize(passe.gerar(q)); });
}
BENCHMARK(nitidez_sem_mudanca)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void nitidez_aplicar(benchmark::State& s) {
  const Quadro q = area_de_trabalho();
  PasseDeNitidez host;
  const auto pacote = *host.gerar(q);
  PasseDeNitidez visualizador;
  medir(s, [&] { benchmark::DoNotOptimize(visualizador.aplicar(pacote)); });
  s.counters["bytes"] = static_cast<double>(pacote.size());
}
BENCHMARK(nitidez_aplicar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void reduzir_por_2(benchmark::State& s) {
  const Quadro q = area_de_trabalho();
  medir(s, [&] { benchmark::DoNotOptimize(reduzir_quadro(q, 2)); });
}
BENCHMARK(reduzir_por_2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();

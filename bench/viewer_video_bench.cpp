// The viewer's video path at 1080p, on 300 desktop-like frames (a text page
// scrolling one line a frame, a gradient box moving across it) encoded in
// this run with our encoder. Per frame, median and p95 in ms:
// - decode plus the display conversion (libyuv I420 → RGBA), what the video
//   task does for every frame while a tab shows the session;
// - beside it, in the same run: decode alone, and the exact integer
//   conversion alone (the PPM form), the baseline the libyuv path replaces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "qor-video/codificador/codificador_h264.hpp"
#include "qor-video/testes/desktop_sintetico.hpp"
#include "qor-viewer/decodificacao/codecs.hpp"
#include "qor-viewer/ppm/conversao.hpp"

namespace {

using namespace qor;

constexpr std::uint32_t kLargura = 1920;
constexpr std::uint32_t kAltura = 1080;
constexpr std::int64_t kQuadros = 300;

const std::vector<video::QuadroCodificado>& fluxo() {
  static const std::vector<video::QuadroCodificado> f = [] {
    std::vector<video::QuadroCodificado> quadros;
    auto c = video::CodificadorH264::novo(video::ConfigVideo{kLargura, kAltura, 5000, 60}).value();
    video::testes::DesktopSintetico desktop(kLargura, kAltura);
    for (std::uint32_t n = 0; n < kQuadros; ++n) {
      auto saida = c->codificar(desktop.quadro(n), n == 0).value();
      for (auto& q : saida) quadros.push_back(std::move(q));
    }
    return quadros;
  }();
  return f;
}

// One decoded picture of the stream, for the conversion alone.
const video::QuadroDecodificado& imagem() {
  static const video::QuadroDecodificado q = [] {
    auto d = viewer::criar_decoder(proto::CodecKind::H264, kLargura, kAltura).value();
    video::QuadroDecodificado ultima;
    for (std::size_t n = 0; n < 30; ++n) {
      auto imagens = d->decodificar(fluxo()[n].dados).value();
      for (auto& i : imagens) ultima = std::move(i);
    }
    return ultima;
  }();
  return q;
}

void registrar(benchmark::State& state, std::vector<double> tempos) {
  std::ranges::sort(tempos);
  state.counters["mediana_ms"] = tempos[tempos.size() / 2];
  state.counters["p95_ms"] = tempos[std::min(tempos.size() - 1, tempos.size() * 95 / 100)];
}

template <class F>
void medir(benchmark::State& state, F&& passo) {
  std::vector<double> tempos;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    passo(n++);
    tempos.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  registrar(state, std::move(tempos));
}

void BM_DecodificarEConverterParaATela(benchmark::State& state) {
  const auto& f = fluxo();
  auto d = viewer::criar_decoder(proto::CodecKind::H264, kLargura, kAltura).value();
  medir(state, [&](std::size_t n) {
    auto imagens = d->decodificar(f[n].dados).value();
    for (auto& i : imagens) benchmark::DoNotOptimize(viewer::quadro_para_rgba_da_tela(i));
  });
}
BENCHMARK(BM_DecodificarEConverterParaATela)->Unit(benchmark::kMillisecond)->Iterations(kQuadros);

void BM_SoDecodificarBase(benchmark::State& state) {
  const auto& f = fluxo();
  auto d = viewer::criar_decoder(proto::CodecKind::H264, kLargura, kAltura).value();
  medir(state, [&](std::size_t n) { benchmark::DoNotOptimize(d->decodificar(f[n].dados)); });
}
BENCHMARK(BM_SoDecodificarBase)->Unit(benchmark::kMillisecond)->Iterations(kQuadros);

void BM_ConverterParaATelaSo(benchmark::State& state) {
  const auto& q = imagem();
  medir(state, [&](std::size_t) { benchmark::DoNotOptimize(viewer::quadro_para_rgba_da_tela(q)); });
}
BENCHMARK(BM_ConverterParaATelaSo)->Unit(benchmark::kMillisecond)->Iterations(kQuadros);

void BM_ConversaoExataBase(benchmark::State& state) {
  const auto& q = imagem();
  medir(state, [&](std::size_t) { benchmark::DoNotOptimize(viewer::quadro_para_rgba(q)); });
}
BENCHMARK(BM_ConversaoExataBase)->Unit(benchmark::kMillisecond)->Iterations(kQuadros);

}  // namespace

BENCHMARK_MAIN();

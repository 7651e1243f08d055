// Video coding at 1080p, each figure beside the baseline it names, measured
// in the same run:
// - BGRA → I420: libyuv (ours) against swscale;
// - encoding a desktop delta (a text page scrolling one line a frame and a
//   gradient box moving across it) with our settings (≤ 4 slice threads)
//   against the same encoder on one thread; median ms and bytes per frame;
// - decoding that stream with our decoder against one decoding thread;
// - a picture captured from Xvfb encoded as a keyframe and repeated 10
//   times at 5000 kbps, 60 fps: PSNR of the keyframe and of the last one;
// - the pipeline's change detection on an unchanged frame against memcmp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include <libyuv/convert.h>
#include <x264.h>

#include "qor-video/codificador/codificador_h264.hpp"
#include "qor-video/decodificador/contexto_h264.hpp"
#include "qor-video/decodificador/decodificador_h264.hpp"
#include "qor-video/pipeline/ultima_imagem.hpp"
#include "qor-video/testes/desktop_sintetico.hpp"
#include "qor-video/testes/psnr.hpp"
#include "qor-video/testes/tela_do_xvfb.hpp"

namespace {

using namespace qor::video;
constexpr int kLargura = 1920;
constexpr int kAltura = 1080;

struct PlanosDeTeste {
  std::vector<std::uint8_t> y = std::vector<std::uint8_t>(kLargura * kAltura);
  std::vector<std::uint8_t> u = std::vector<std::uint8_t>(kLargura * kAltura / 4);
  std::vector<std::uint8_t> v = std::vector<std::uint8_t>(kLargura * kAltura / 4);
};

void BM_ConversaoLibyuv(benchmark::State& state) {
  testes::DesktopSintetico desktop(kLargura, kAltura);
  const ImagemBgra& imagem = desktop.quadro(3);
  PlanosDeTeste p;
  for (auto _ : state) {
    libyuv::ARGBToI420(imagem.pixels.data(), static_cast<int>(imagem.passo), p.y.data(), kLargura, p.u.data(),
                       kLargura / 2, p.v.data(), kLargura / 2, kLargura, kAltura);
    benchmark::DoNotOptimize(p.y.data());
  }
}
BENCHMARK(BM_ConversaoLibyuv)->Unit(benchmark::kMillisecond);

void BM_ConversaoSwscaleBase(benchmark::State& state) {
  testes::DesktopSintetico desktop(kLargura, kAltura);
  const ImagemBgra& imagem = desktop.quadro(3);
  PlanosDeTeste p;
  SwsContext* sws = sws_getContext(kLargura, kAltura, AV_PIX_FMT_BGRA, kLargura, kAltura, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  const std::uint8_t* origem[] = {imagem.pixels.data()};
  const int passo_origem[] = {static_cast<int>(imagem.passo)};
  std::uint8_t* destino[] = {p.y.data(), p.u.data(), p.v.data()};
  const int passo_destino[] = {kLargura, kLargura / 2, kLargura / 2};
  for (auto _ : state) {
    sws_scale(sws, origem, passo_origem, 0, kAltura, destino, passo_destino);
    benchmark::DoNotOptimize(p.y.data());
  }
  sws_freeContext(sws);
}
BENCHMARK(BM_ConversaoSwscaleBase)->Unit(benchmark::kMillisecond);

double mediana_ms(std::vector<double> tempos) {
  if (tempos.empty()) return 0;
  std::ranges::sort(tempos);
  return tempos[tempos.size() / 2];
}

struct Figuras {
  std::vector<double> tempos;
  std::size_t bytes = 0;
  void registrar(benchmark::State& state) const {
    state.counters["mediana_ms"] = mediana_ms(tempos);
    if (bytes != 0) state.counters["bytes_por_quadro"] = double(bytes) / double(tempos.size());
  }
};

template <class F>
void medir_por_quadro(benchmark::State& state, Figuras& figuras, F&& passo) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    passo();
    figuras.tempos.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
}

// The frames are drawn beforehand: the figure is the encoder's (conversion
// included), not the drawing's.
std::vector<std::vector<std::uint8_t>> quadros_do_desktop(std::uint32_t n) {
  testes::DesktopSintetico desktop(kLargura, kAltura);
  std::vector<std::vector<std::uint8_t>> quadros;
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto& im = desktop.quadro(i);
    quadros.emplace_back(im.pixels.begin(), im.pixels.end());
  }
  return quadros;
}

void BM_CodificarDeltas(benchmark::State& state) {
  static const auto quadros = quadros_do_desktop(120);
  auto codificador = CodificadorH264::novo(ConfigVideo{kLargura, kAltura, 5000, 60}).value();
  (void)codificador->codificar(testes::imagem_de(quadros[0], kLargura, kAltura), true);
  Figuras figuras;
  std::size_t n = 1;
  medir_por_quadro(state, figuras, [&] {
    const auto saida =
        codificador->codificar(testes::imagem_de(quadros[n++ % quadros.size()], kLargura, kAltura), false).value();
    for (const auto& q : saida) figuras.bytes += q.dados.size();
  });
  figuras.registrar(state);
}
BENCHMARK(BM_CodificarDeltas)->Unit(benchmark::kMillisecond)->Iterations(240);

// Baseline: x264 with our settings on one thread (what slicing buys).
void BM_CodificarDeltasUmThreadBase(benchmark::State& state) {
  static const auto quadros = quadros_do_desktop(120);
  x264_param_t p;
  x264_param_default_preset(&p, "ultrafast", "zerolatency");
  p.i_threads = 1;
  p.i_width = kLargura;
  p.i_height = kAltura;
  p.i_fps_num = 60;
  p.i_fps_den = 1;
  p.b_annexb = 1;
  p.b_repeat_headers = 1;
  p.i_keyint_max = X264_KEYINT_MAX_INFINITE;
  p.i_scenecut_threshold = 0;
  p.i_log_level = X264_LOG_NONE;
  p.rc.i_rc_method = X264_RC_ABR;
  p.rc.i_bitrate = p.rc.i_vbv_max_bitrate = 5000;
  p.rc.i_vbv_buffer_size = 2500;
  x264_param_apply_profile(&p, "baseline");
  x264_t* x = x264_encoder_open(&p);
  x264_picture_t entrada;
  x264_picture_alloc(&entrada, X264_CSP_I420, kLargura, kAltura);
  Figuras figuras;
  std::size_t n = 0;
  medir_por_quadro(state, figuras, [&] {
    const auto& q = quadros[n % quadros.size()];
    libyuv::ARGBToI420(q.data(), kLargura * 4, entrada.img.plane[0], entrada.img.i_stride[0], entrada.img.plane[1],
                       entrada.img.i_stride[1], entrada.img.plane[2], entrada.img.i_stride[2], kLargura, kAltura);
    entrada.i_pts = static_cast<std::int64_t>(n);
    entrada.i_type = n == 0 ? X264_TYPE_IDR : X264_TYPE_AUTO;
    ++n;
    x264_nal_t* nals;
    int quantos;
    x264_picture_t saida;
    const int bytes = x264_encoder_encode(x, &nals, &quantos, &entrada, &saida);
    if (n > 1 && bytes > 0) figuras.bytes += static_cast<std::size_t>(bytes);
  });
  figuras.tempos.erase(figuras.tempos.begin());  // the keyframe
  figuras.registrar(state);
  x264_picture_clean(&entrada);
  x264_encoder_close(x);
}
BENCHMARK(BM_CodificarDeltasUmThreadBase)->Unit(benchmark::kMillisecond)->Iterations(241);

// The delta stream, encoded once, for the decode figures.
const std::vector<QuadroCodificado>& fluxo_de_deltas() {
  static const std::vector<QuadroCodificado> fluxo = [] {
    std::vector<QuadroCodificado> f;
    auto c = CodificadorH264::novo(ConfigVideo{kLargura, kAltura, 5000, 60}).value();
    testes::DesktopSintetico desktop(kLargura, kAltura);
    for (std::uint32_t n = 0; n < 240; ++n) {
      auto saida = c->codificar(desktop.quadro(n), n == 0).value();
      for (auto& q : saida) f.push_back(std::move(q));
    }
    return f;
  }();
  return fluxo;
}

void BM_DecodificarDeltas(benchmark::State& state) {
  const auto& fluxo = fluxo_de_deltas();
  auto decodificador = DecodificadorH264::novo(kLargura, kAltura).value();
  (void)decodificador->decodificar(fluxo[0].dados);
  Figuras figuras;
  std::size_t n = 1;
  medir_por_quadro(state, figuras, [&] { benchmark::DoNotOptimize(decodificador->decodificar(fluxo[n++].dados)); });
  figuras.registrar(state);
}
BENCHMARK(BM_DecodificarDeltas)->Unit(benchmark::kMillisecond)->Iterations(239);

// Baseline: libavcodec's h264 on one thread, pictures left in its own frames.
void BM_DecodificarDeltasUmThreadBase(benchmark::State& state) {
  const auto& fluxo = fluxo_de_deltas();
  auto contexto = ContextoH264::abrir(OpcoesDoDecoder{.threads = 1}, Dimensoes{kLargura, kAltura}).value();
  auto nada = [](const AVFrame&) -> std::expected<void, ErroVideo> { return {}; };
  (void)contexto.decodificar(fluxo[0].dados, nada);
  Figuras figuras;
  std::size_t n = 1;
  medir_por_quadro(state, figuras, [&] { benchmark::DoNotOptimize(contexto.decodificar(fluxo[n++].dados, nada)); });
  figuras.registrar(state);
}
BENCHMARK(BM_DecodificarDeltasUmThreadBase)->Unit(benchmark::kMillisecond)->Iterations(239);

// What the pipeline adds to every frame: telling an unchanged 1080p frame
// from the last encoded one, tile by tile, against one memcmp of the two.
void BM_CompararQuadroIgual(benchmark::State& state) {
  testes::DesktopSintetico desktop(kLargura, kAltura);
  const ImagemBgra& imagem = desktop.quadro(5);
  const std::vector<std::uint8_t> copia(imagem.pixels.begin(), imagem.pixels.end());
  UltimaImagem ultima;
  ultima.guardar(testes::imagem_de(copia, kLargura, kAltura));
  for (auto _ : state) benchmark::DoNotOptimize(ultima.difere(imagem));
}
BENCHMARK(BM_CompararQuadroIgual)->Unit(benchmark::kMillisecond);

void BM_CompararQuadroIgualMemcmpBase(benchmark::State& state) {
  testes::DesktopSintetico desktop(kLargura, kAltura);
  const ImagemBgra& imagem = desktop.quadro(5);
  const std::vector<std::uint8_t> copia(imagem.pixels.begin(), imagem.pixels.end());
  for (auto _ : state) benchmark::DoNotOptimize(std::memcmp(copia.data(), imagem.pixels.data(), copia.size()));
}
BENCHMARK(BM_CompararQuadroIgualMemcmpBase)->Unit(benchmark::kMillisecond);

// A still screen as the pipeline encodes it: a keyframe, then repeats.
void BM_TelaDoXvfbChaveE10Repeticoes(benchmark::State& state) {
  auto tela = testes::capturar_tela_do_xvfb();
  if (!tela) {
    state.SkipWithError(tela.error().c_str());
    return;
  }
  const ImagemBgra imagem = testes::imagem_de(tela->bgra, tela->largura, tela->altura);
  testes::PsnrYuv chave, ultimo;
  std::size_t bytes_da_chave = 0;
  for (auto _ : state) {
    auto codificador = CodificadorH264::novo(ConfigVideo{kLargura, kAltura, 5000, 60}).value();
    auto decodificador = DecodificadorH264::novo(kLargura, kAltura).value();
    for (int n = 0; n <= 10; ++n) {
      const auto saida = codificador->codificar(imagem, n == 0).value();
      for (const auto& q : saida) {
        if (n == 0) bytes_da_chave = q.dados.size();
        auto quadros = decodificador->decodificar(q.dados).value();
        if (quadros.empty()) continue;
        (n == 0 ? chave : ultimo) = testes::psnr_bt601(imagem, quadros.back());
      }
    }
  }
  state.counters["chave_y_db"] = chave.y;
  state.counters["chave_u_db"] = chave.u;
  state.counters["chave_v_db"] = chave.v;
  state.counters["chave_bytes"] = double(bytes_da_chave);
  state.counters["ultimo_y_db"] = ultimo.y;
  state.counters["ultimo_u_db"] = ultimo.u;
  state.counters["ultimo_v_db"] = ultimo.v;
}
BENCHMARK(BM_TelaDoXvfbChaveE10Repeticoes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

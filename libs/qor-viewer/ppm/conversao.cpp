#include "qor-viewer/ppm/conversao.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <libyuv.h>

namespace qor::viewer {

namespace {

std::expected<void, ErroDoViewer> conferir(const video::QuadroDecodificado& q) {
  const std::uint64_t w = q.largura;
  const std::uint64_t h = q.altura;
  if (w == 0 || h == 0) return std::unexpected(ErroDoViewer::quadro_inconsistente(fmt::format("dimensões zeradas: {}x{}", w, h)));
  // The chroma planes of a picture one pixel wide or high hold nothing, yet
  // every pixel would read chroma sample 0.
  if (w == 1 || h == 1)
    return std::unexpected(
        ErroDoViewer::quadro_inconsistente(fmt::format("quadro de {}x{} não tem amostras de croma", w, h)));
  if (q.y.size() < w * h)
    return std::unexpected(ErroDoViewer::quadro_inconsistente(
        fmt::format("plano Y tem {} bytes, mas {}x{} exige {}", q.y.size(), w, h, w * h)));
  const std::uint64_t croma = (w / 2) * (h / 2);
  if (q.u.size() < croma || q.v.size() < croma)
    return std::unexpected(ErroDoViewer::quadro_inconsistente(fmt::format(
        "planos de croma têm {}/{} bytes, mas {}x{} exige {}", q.u.size(), q.v.size(), w / 2, h / 2, croma)));
  return {};
}

std::uint8_t limitar(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// One pass over the pixels; `passo` is 3 (RGB) or 4 (RGBA, alpha 255).
std::vector<std::uint8_t> converter(const video::QuadroDecodificado& q, std::size_t passo) {
  const std::size_t w = q.largura;
  const std::size_t h = q.altura;
  const std::size_t wc = w / 2;
  std::vector<std::uint8_t> saida(w * h * passo);
  std::uint8_t* p = saida.data();
  for (std::size_t i = 0; i < h; ++i) {
    const std::size_t linha_c = std::min(i / 2, h / 2 - 1) * wc;
    const std::uint8_t* y = q.y.data() + i * w;
    for (std::size_t j = 0; j < w; ++j) {
      const std::size_t c = linha_c + std::min(j / 2, wc - 1);
      const int u = int{q.u[c]} - 128;
      const int v = int{q.v[c]} - 128;
      const int luma = 298 * int{y[j]};
      p[0] = limitar((luma + 409 * v - 4640) >> 8);
      p[1] = limitar((luma - 100 * u - 208 * v - 4640) >> 8);
      p[2] = limitar((luma + 516 * u - 4640) >> 8);
      if (passo == 4) p[3] = 255;
      p += passo;
    }
  }
  return saida;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ErroDoViewer> quadro_para_rgb(const video::QuadroDecodificado& q) {
  if (auto ok = conferir(q); !ok) return std::unexpected(ok.error());
  return converter(q, 3);
}

std::expected<std::vector<std::uint8_t>, ErroDoViewer> quadro_para_rgba(const video::QuadroDecodificado& q) {
  if (auto ok = conferir(q); !ok) return std::unexpected(ok.error());
  return converter(q, 4);
}

std::expected<std::vector<std::uint8_t>, ErroDoViewer> quadro_para_rgba_da_tela(const video::QuadroDecodificado& q) {
  if (auto ok = conferir(q); !ok) return std::unexpected(ok.error());
  // libyuv takes sizes and strides as int.
  if (q.largura % 2 != 0 || q.altura % 2 != 0 || q.largura > 1u << 28 || q.altura > 1u << 28) return converter(q, 4);
  const int w = static_cast<int>(q.largura);
  const int h = static_cast<int>(q.altura);
  std::vector<std::uint8_t> saida(std::size_t{q.largura} * q.altura * 4);
  // libyuv names formats by the order in a little-endian word: ABGR is
  // R, G, B, A in memory. Its I420 matrix is BT.601 limited range.
  libyuv::I420ToABGR(q.y.data(), w, q.u.data(), w / 2, q.v.data(), w / 2, saida.data(), w * 4, w, h);
  return saida;
}

}  // namespace qor::viewer

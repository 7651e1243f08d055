#include "qor-input/mapeamento.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qor::input {

namespace {

ErroEntrada viewer_zero() { return erro::DimensaoInvalida{"área do viewer é zero"}; }
ErroEntrada host_zero() { return erro::DimensaoInvalida{"resolução do host é zero"}; }

// Toward zero, saturated; not a number gives 0.
std::int32_t truncar(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::int32_t no_intervalo(std::int32_t v, std::uint32_t tamanho) {
  return std::clamp<std::int64_t>(v, 0, std::int64_t{tamanho} - 1);
}

}  // namespace

std::expected<Mapeamento, ErroEntrada> Mapeamento::novo(std::uint32_t viewer_largura, std::uint32_t viewer_altura,
                                                        std::uint32_t host_largura, std::uint32_t host_altura,
                                                        std::int32_t host_x, std::int32_t host_y) {
  Mapeamento m;
  if (auto r = m.tamanho_do_viewer(viewer_largura, viewer_altura); !r) return std::unexpected(r.error());
  if (auto r = m.geometria_do_host(host_largura, host_altura, host_x, host_y); !r) return std::unexpected(r.error());
  return m;
}

std::expected<void, ErroEntrada> Mapeamento::tamanho_do_viewer(std::uint32_t largura, std::uint32_t altura) {
  if (largura == 0 || altura == 0) return std::unexpected(viewer_zero());
  viewer_largura_ = largura;
  viewer_altura_ = altura;
  return {};
}

std::expected<void, ErroEntrada> Mapeamento::geometria_do_host(std::uint32_t largura, std::uint32_t altura,
                                                               std::int32_t x, std::int32_t y) {
  if (largura == 0 || altura == 0) return std::unexpected(host_zero());
  host_largura_ = largura;
  host_altura_ = altura;
  host_x_ = x;
  host_y_ = y;
  return {};
}

std::pair<std::int32_t, std::int32_t> Mapeamento::mapear_coordenadas(std::int32_t x, std::int32_t y) const {
  double vl = viewer_largura_, va = viewer_altura_, hl = host_largura_, ha = host_altura_;
  double s = std::min(vl / hl, va / ha);
  double mx = (vl - hl * s) * 0.5;
  double my = (va - ha * s) * 0.5;
  auto hx = no_intervalo(truncar((x - mx) / s), host_largura_);
  auto hy = no_intervalo(truncar((y - my) / s), host_altura_);
  // 32-bit addition, as the origin and the clamped offset always fit.
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(hx) + static_cast<std::uint32_t>(host_x_)),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(hy) + static_cast<std::uint32_t>(host_y_))};
}

}  // namespace qor::input

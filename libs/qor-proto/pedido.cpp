#include "qor-proto/pedido.hpp"

#include <algorithm>
#include <cmath>

#include "qor-proto/moldura.hpp"

namespace qor::proto {
namespace {

// NaN goes to 0: a loss nobody measured is no loss to react to.
float perda_na_faixa(float perda) {
  if (std::isnan(perda)) return 0.0f;
  return std::clamp(perda, 0.0f, 1.0f);
}

}  // namespace

std::string texto_do_pedido(const Pedido& p) {
  if (const auto* f = std::get_if<Pedido::Feedback>(&p.v)) {
    auto dentro = *f;
    dentro.perda = perda_na_faixa(f->perda);
    return json::escrever_texto(Pedido{dentro});
  }
  return json::escrever_texto(p);
}

std::expected<std::vector<std::uint8_t>, std::string> moldura_de_pedido(const Pedido& p) {
  auto quadro = montar_moldura(kMolduraJson, texto_do_pedido(p));
  if (!quadro) return std::unexpected(quadro.error().texto());
  return std::move(*quadro);
}

json::Resultado<Pedido> pedido_da_moldura(std::string_view payload) { return json::ler_texto<Pedido>(payload); }

json::Resultado<Pedido> pedido_da_moldura(std::span<const std::uint8_t> payload) {
  return pedido_da_moldura(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

}  // namespace qor::proto

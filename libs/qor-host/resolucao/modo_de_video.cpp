#include "qor-host/resolucao/modo_de_video.hpp"

#include <algorithm>
#include <cmath>

#include "qor-base/log.hpp"

namespace qor::host {
namespace {

constexpr const char* kAlvo = "qor_host::resolucao_windows";

std::uint64_t pixels(const ModoDeVideo& m) { return std::uint64_t{m.largura} * m.altura; }

double distancia_do_formato(const ModoDeVideo& m, double formato_pedido) {
  return std::abs(static_cast<double>(m.largura) / static_cast<double>(m.altura) - formato_pedido);
}

// Modes of fewer than 24 bits a pixel are never offered; sorted, no repeats.
std::vector<ModoDeVideo> modos_utilizaveis(const std::vector<ModoListado>& listados) {
  std::vector<ModoDeVideo> modos;
  for (const auto& l : listados)
    if (l.bits_por_pixel >= 24) modos.push_back(l.modo);
  std::sort(modos.begin(), modos.end());
  modos.erase(std::unique(modos.begin(), modos.end()), modos.end());
  return modos;
}

}  // namespace

std::optional<ModoDeVideo> escolher_modo_de_video(const std::vector<ModoDeVideo>& modos, std::uint32_t largura,
                                                  std::uint32_t altura) {
  if (largura == 0 || altura == 0 || modos.empty()) return std::nullopt;
  const double formato = static_cast<double>(largura) / static_cast<double>(altura);
  std::optional<ModoDeVideo> escolhido;
  for (const auto& m : modos) {
    if (m.largura > largura || m.altura > altura) continue;
    if (!escolhido || pixels(m) > pixels(*escolhido)) {
      escolhido = m;
    } else if (pixels(m) == pixels(*escolhido) &&
               distancia_do_formato(m, formato) <= distancia_do_formato(*escolhido, formato)) {
      escolhido = m;
    }
  }
  if (escolhido) return escolhido;
  // Nothing fits: the smallest, the first of equals.
  return *std::min_element(modos.begin(), modos.end(),
                           [](const ModoDeVideo& a, const ModoDeVideo& b) { return pixels(a) < pixels(b); });
}

bool trocar_modo_de_video(Exibicao& exibicao, std::uint32_t largura, std::uint32_t altura) {
  int codigo = exibicao.trocar(ModoDeVideo{largura, altura});
  if (codigo == 0) {
    QOR_LOG_INFO(kAlvo, "resolução trocada a pedido do viewer", log::campo("largura", largura),
                 log::campo("altura", altura));
    return true;
  }
  QOR_LOG_WARN(kAlvo, "não consegui trocar a resolução", log::campo("largura", largura), log::campo("altura", altura),
               log::campo("codigo", codigo));
  return false;
}

std::optional<ModoDeVideo> ajustar_resolucao(Exibicao& exibicao, std::optional<ModoDeVideo>& modo_original,
                                             std::uint32_t largura, std::uint32_t altura) {
  auto atual = exibicao.modo_atual();
  if (!atual) return std::nullopt;
  if (!modo_original) modo_original = atual;
  auto escolhido = escolher_modo_de_video(modos_utilizaveis(exibicao.modos()), largura, altura);
  if (!escolhido) return std::nullopt;
  if (*escolhido == *atual) return escolhido;
  if (!trocar_modo_de_video(exibicao, escolhido->largura, escolhido->altura)) return std::nullopt;
  return escolhido;
}

std::optional<ModoDeVideo> restaurar_resolucao(Exibicao& exibicao, std::optional<ModoDeVideo>& modo_original) {
  auto salvo = std::exchange(modo_original, std::nullopt);
  if (!salvo) return std::nullopt;
  if (!trocar_modo_de_video(exibicao, salvo->largura, salvo->altura)) return std::nullopt;
  return salvo;
}

}  // namespace qor::host

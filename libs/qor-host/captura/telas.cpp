/*
 * Answers two questions with a short-lived capturer: which screens exist, and where the captured
 * one lies. Listing treats every failure as an empty result with a warning, while the geometry
 * query returns an error if it cannot open the capturer or the size is odd, and falls back to the
 * origin if only the monitor list fails.
 */
#include "qor-host/captura/telas.hpp"

#include "qor-base/log.hpp"

namespace qor::host {
namespace {

constexpr const char* kAlvo = "qor_host::captura";

// The fields are width, height, x, y and name.
proto::GeometriaDaTela sem_monitor(const capture::Dimensoes& d) { return {d.largura, d.altura, 0, 0, "tela"}; }

}  // namespace

std::vector<proto::TelaInfo> enumerar_telas(const AbrirCaptura& abrir) {
  auto capturador = abrir();
  if (!capturador) {
    QOR_LOG_WARN(kAlvo, "não foi possível abrir a captura para enumerar telas", log::campo("erro", capturador.error()));
    return {};
  }
  auto monitores = (*capturador)->telas();
  if (!monitores) {
    QOR_LOG_WARN(kAlvo, "não foi possível enumerar as telas disponíveis", log::campo("erro", monitores.error()));
    return {};
  }
  std::vector<proto::TelaInfo> telas;
  telas.reserve(monitores->size());
  // The loop variable is a non-const reference so that each name can be moved out of the list,
  // which is not used again.
  for (auto& m : *monitores) telas.push_back({m.id, std::move(m.nome), m.largura, m.altura, m.primario});
  return telas;
}

std::expected<proto::GeometriaDaTela, ErroDoHost> geometria_da_tela_capturada(const AbrirCaptura& abrir) {
  auto capturador = abrir();
  if (!capturador) return std::unexpected(ErroDoHost{ErroDoHost::Captura{std::move(capturador).error()}});
  const auto tamanho = (*capturador)->dimensoes();
  // Checked before the monitors are listed, so an odd size is an error even when the listing would
  // fail too.
  if (tamanho.largura % 2 != 0 || tamanho.altura % 2 != 0)
    return std::unexpected(ErroDoHost{ErroDoHost::ResolucaoImpar{tamanho.largura, tamanho.altura}});
  auto monitores = (*capturador)->telas();
  if (!monitores) {
    QOR_LOG_WARN(kAlvo, "não foi possível enumerar monitores; assumindo offset (0,0)",
                 log::campo("erro", monitores.error()));
    return sem_monitor(tamanho);
  }
  // Two monitors of equal size cannot be told apart here: the earlier one gives the name and
  // offset even if the later one is being captured.
  for (const auto& m : *monitores)
    if (m.largura == tamanho.largura && m.altura == tamanho.altura)
      return proto::GeometriaDaTela{tamanho.largura, tamanho.altura, m.x, m.y, m.nome};
  return sem_monitor(tamanho);
}

}  // namespace qor::host

/*
 * Offers events to the tab's channel without suspending, and turns transfer counts into the
 * bounded fraction that progress events carry.
 */
#include "qor-viewer/sessao/canal_da_aba.hpp"

#include <algorithm>

namespace qor::viewer {

ResultadoDoEnvio oferecer(RemetenteDeEventos& eventos, EventoDaSessao evento) {
  return eventos.tentar_enviar(std::move(evento));
}

float fracao(std::uint64_t feito, std::uint64_t total) {
  if (total == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(feito) / static_cast<float>(total));
}

}  // namespace qor::viewer

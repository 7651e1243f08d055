#include "qor-capture/x11/erro_x11_na_captura.hpp"

#include <X11/X.h>

#include <fmt/format.h>

namespace qor::capture::x11 {

ErroCaptura erro_da_requisicao(std::string_view requisicao, const qor::x11::ErroX11& e) {
  if (e.eh<qor::x11::erro::ConexaoPerdida>()) return erro::AcessoPerdido{e.texto()};
  if (const auto* p = e.como<qor::x11::erro::Protocolo>(); p && p->codigo == BadAccess)
    return captura_negada(fmt::format("{}: {}", requisicao, e.texto()));
  return erro::Falha{fmt::format("{}: {}", requisicao, e.texto())};
}

}  // namespace qor::capture::x11

/*
 * Turns an X11 error into a one-line message for logs and test output, choosing the wording by the
 * kind of error held.
 */
#include "qor-x11/erro_x11.hpp"

#include <fmt/format.h>

namespace qor::x11 {

std::string ErroX11::texto() const {
  struct Visitante {
    std::string operator()(const erro::NaoAbriu& e) const {
      return fmt::format("não foi possível abrir o display \"{}\"", e.display);
    }
    std::string operator()(const erro::Protocolo& e) const {
      // Mapping window 0x7ffff0, core request 8, ends in "(requisição 8.0, recurso 0x7ffff0)";
      // core requests have minor code 0.
      return fmt::format("erro do X11: {} (requisição {}.{}, recurso 0x{:x})", e.texto, e.requisicao, e.menor,
                         e.recurso);
    }
    std::string operator()(const erro::ConexaoPerdida&) const { return "conexão com o servidor X perdida"; }
    std::string operator()(const erro::ExtensaoAusente& e) const {
      return fmt::format("o servidor X não oferece a extensão {}", e.nome);
    }
  };
  return std::visit(Visitante{}, v_);
}

}  // namespace qor::x11

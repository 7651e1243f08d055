#include "qor-host/testes/tamanho_da_tela.hpp"

#include <X11/Xlib.h>

#include "qor-x11/conexao.hpp"

namespace qor::host::teste {

std::optional<ModoDeVideo> tamanho_da_tela(const std::string& display) {
  auto conexao = x11::Conexao::abrir(display);
  if (!conexao) return std::nullopt;
  const int t = conexao->tela();
  return ModoDeVideo{static_cast<std::uint32_t>(DisplayWidth(conexao->display(), t)),
                     static_cast<std::uint32_t>(DisplayHeight(conexao->display(), t))};
}

}  // namespace qor::host::teste

#pragma once
// The size of an X server's screen as any client sees it, kept out of the
// tests' own units (Xlib's macros clash with GoogleTest's names).
#include <optional>
#include <string>

#include "qor-host/resolucao/exibicao.hpp"

namespace qor::host::teste {

std::optional<ModoDeVideo> tamanho_da_tela(const std::string& display);

}  // namespace qor::host::teste

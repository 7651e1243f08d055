#pragma once
// Where an X server's pointer is, as any client sees it, kept out of the
// tests' own units (Xlib's macros clash with GoogleTest's names).
#include <optional>
#include <string>
#include <utility>

namespace qor::host::teste {

// Root-window coordinates; nothing when the server cannot be reached.
std::optional<std::pair<int, int>> posicao_do_ponteiro(const std::string& display);

}  // namespace qor::host::teste

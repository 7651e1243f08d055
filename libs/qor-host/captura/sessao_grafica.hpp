#pragma once
// Why the host could not read the screen, in words for the person at it:
// the text that follows a capture failure in `ErroDoHost`.
#include <optional>
#include <string>

namespace qor::host {

std::string explicar_falta_de_sessao_grafica(bool wayland, const std::optional<std::string>& display,
                                             bool xsessions);

// The same, from this process's environment as it is now: WAYLAND_DISPLAY
// non-empty, else XDG_SESSION_TYPE exactly "wayland"; DISPLAY when set,
// valid UTF-8 and non-empty; /usr/share/xsessions listable with at least one
// readable entry.
std::string explicar_falta_de_sessao_grafica_daqui();

}  // namespace qor::host

#pragma once
// The viewer may ask the host to switch its display to the mode closest to
// its window. The session keeps the mode it found (`modo_original`): set by
// the first change that could read the current mode, never overwritten while
// set, and put back by `restaurar_resolucao` (a zero-size request, or the
// end of the session).
#include <cstdint>
#include <optional>
#include <vector>

#include "qor-host/resolucao/exibicao.hpp"

namespace qor::host {

// The mode for a request of largura × altura: of the modes that fit, the
// most pixels, and among equals the shape closest to the request (the later
// one on a tie); when none fits, the smallest. Nothing for a zero request or
// an empty list.
std::optional<ModoDeVideo> escolher_modo_de_video(const std::vector<ModoDeVideo>& modos, std::uint32_t largura,
                                                  std::uint32_t altura);

// The display takes the mode or not; either way a line under
// qor_host::resolucao_windows (INFO, or WARN with the system's code).
bool trocar_modo_de_video(Exibicao& exibicao, std::uint32_t largura, std::uint32_t altura);

// The mode now in effect, or nothing when no mode could be applied. Both
// sizes non-zero (the caller restores instead). A request for the current
// mode changes nothing.
std::optional<ModoDeVideo> ajustar_resolucao(Exibicao& exibicao, std::optional<ModoDeVideo>& modo_original,
                                             std::uint32_t largura, std::uint32_t altura);

// Takes the saved mode out (a failed restore is not retried) and switches
// back to it: the mode restored, or nothing.
std::optional<ModoDeVideo> restaurar_resolucao(Exibicao& exibicao, std::optional<ModoDeVideo>& modo_original);

}  // namespace qor::host

#pragma once
// The display seam on X11, through XRandR. It works on the primary output
// (else the first connected one) and its CRTC: the current mode is the
// CRTC's; the modes are the output's, at the screen's depth; a change sets
// the CRTC's mode (growing or shrinking the screen to fit when needed) and
// lasts until the server resets, as nothing is written to any configuration.
// A change's code is the X status, or the code of the protocol error that
// refused it.
#include <expected>
#include <memory>
#include <string_view>

#include "qor-host/resolucao/exibicao.hpp"
#include "qor-x11/erro_x11.hpp"

namespace qor::host {

// `display` empty: $DISPLAY. Fails without a server or without RandR 1.3.
// The connection belongs to whoever holds the display (one thread at a time).
std::expected<std::unique_ptr<Exibicao>, x11::ErroX11> abrir_exibicao_x11(std::string_view display = {});

// This machine's display, or, where none can be reached, one that answers
// every request as not applicable (no current mode), so the session carries
// on without resolution changes.
std::unique_ptr<Exibicao> abrir_exibicao();

}  // namespace qor::host

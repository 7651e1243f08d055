#pragma once
// The host's screens for the viewer's choice, and where the captured screen
// lies on the desktop (so the viewer and the input mapping agree on
// coordinates). Each call opens a capturer of its own (this machine's
// display, unless told otherwise) and closes it before returning; the capture
// thread keeps its own.
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "qor-capture/capturador.hpp"
#include "qor-host/erro_do_host.hpp"
#include "qor-proto/evento.hpp"
#include "qor-proto/tela_info.hpp"

namespace qor::host {

using AbrirCaptura = std::function<std::expected<std::unique_ptr<capture::Capturador>, capture::ErroCaptura>()>;

// In the capturer's order (primary first); empty, after a WARN under
// qor_host::captura, when the capturer cannot be opened or list its outputs.
std::vector<proto::TelaInfo> enumerar_telas(const AbrirCaptura& abrir = AbrirCaptura(capture::abrir_captura));

// The capturer opens on its first listed output; the geometry is that of the
// first output of the captured size (the match is by size alone), else the
// size at (0,0) named "tela". Fails when the capturer cannot be opened or
// the size is odd.
std::expected<proto::GeometriaDaTela, ErroDoHost> geometria_da_tela_capturada(
    const AbrirCaptura& abrir = AbrirCaptura(capture::abrir_captura));

}  // namespace qor::host

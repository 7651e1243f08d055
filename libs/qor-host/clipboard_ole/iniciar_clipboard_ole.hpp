#pragma once
// The session's clipboard-thread seam filled by the real `ClipboardOle` on
// the platform `abrir` opens (`apartamento_x11` here).
#include <chrono>

#include "qor-host/clipboard_ole/clipboard_ole.hpp"
#include "qor-host/sessao/thread_do_clipboard_ole.hpp"

namespace qor::host {

IniciarClipboardOle iniciar_clipboard_ole(AbrirApartamento abrir, std::chrono::milliseconds espera = kEsperaDoLeitor);

}  // namespace qor::host

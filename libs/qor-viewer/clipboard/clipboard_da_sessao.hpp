#pragma once
// The viewer's side of clipboard exchange within one session, on the
// session's ClipboardSync. Nothing here touches this machine's clipboard or
// sends anything: the tab writes what `aplicar_clipboard_do_host` returns,
// and the session loop sends what `preparar_clipboard` returns.
#include <expected>
#include <optional>

#include "qor-control/controle.hpp"
#include "qor-session/clipboard/clipboard_sync.hpp"

namespace qor::viewer {

// The content to put on this machine's clipboard, or none (refused, a
// repeat, or an echo of our own).
std::optional<control::ClipboardConteudo> aplicar_clipboard_do_host(session::ClipboardSync& sync,
                                                                    const control::ClipboardMensagem& mensagem);

// A changed local content, as the message for the host; none when there is
// nothing new to send.
std::expected<std::optional<control::Controle>, session::ClipboardError> preparar_clipboard(
    session::ClipboardSync& sync, control::ClipboardConteudo conteudo);

}  // namespace qor::viewer

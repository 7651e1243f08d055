#pragma once
// A local file sent to the other computer through the active tab: the file
// view's send button and every file dropped onto the window come here.
// Main thread only.
#include <filesystem>

#include "qor-app/tela/aplicativo.hpp"

namespace qor::app {

// Queues the send on the tab's session and records "→ {path}…" in its
// transfer log; when the session cannot take it (no session yet, its channel
// full or closed) an `Erro` notice says so and nothing is recorded, so the log
// never shows a send that will not happen.
void enviar_arquivo_pela_aba(Aplicativo& app, const std::filesystem::path& caminho);

}  // namespace qor::app

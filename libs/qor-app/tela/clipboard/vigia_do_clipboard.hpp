#pragma once
// While a session is shown, what the person copies on this machine is offered
// to the host: a Ctrl+C of files as their paths (the host fetches each file
// only when it is pasted there), anything else whole. The clipboard is read
// only when its sequence number moved. Main thread, once per frame of the
// session view; the reads block for the clipboard's round trips.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "qor-base/canal.hpp"
#include "qor-session/clipboard/clipboard_local.hpp"
#include "qor-viewer/sessao/canal_da_aba.hpp"

namespace qor::app {

struct VigiaDoClipboard {
  // The sequence number last looked at: set when a tab opens (what was copied
  // before is not offered) and after the host's files were put here (they
  // are not offered back).
  std::optional<std::uint32_t> clipboard_na_abertura;
  // The paths of the last Ctrl+C of files offered to the host.
  std::vector<std::filesystem::path> ultimos_arquivos_copiados;
};

void vigiar_clipboard_local(VigiaDoClipboard& vigia, session::ClipboardLocal& local,
                            Remetente<viewer::ComandoDaSessao>& comandos);

}  // namespace qor::app

#pragma once
// The host's clipboard in one session: notices local changes and builds the
// message for the viewer, applies the viewer's messages, and puts a viewer's
// Ctrl+C files on this machine's clipboard once they are all staged. Used
// only from the host session's task; the local clipboard's calls block it
// for their duration.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor-session/clipboard/clipboard_local.hpp"
#include "qor-session/clipboard/clipboard_sync.hpp"

namespace qor::host {

struct ConteudoAplicado {
  std::string tipo;  // "texto" or "arquivos"
  std::uint64_t tamanho = 0;
  friend bool operator==(const ConteudoAplicado&, const ConteudoAplicado&) = default;
};

class ClipboardDoHost {
 public:
  // `local` is how this machine's clipboard is reached; it is kept only when
  // some direction is open, so a session with both off never touches it.
  ClipboardDoHost(session::ClipboardConfig config, std::function<std::unique_ptr<session::ClipboardLocal>()> local);

  // The message for the viewer when the local clipboard changed.
  std::expected<std::optional<session::ClipboardMensagem>, session::ClipboardError> verificar_local();
  // None: a repeat, ignored.
  std::expected<std::optional<ConteudoAplicado>, session::ClipboardError> aplicar_do_viewer(
      const session::ClipboardMensagem& mensagem);
  // How many files were placed on the clipboard; 0 when none.
  std::expected<std::size_t, session::ClipboardError> publicar_arquivos_do_ctrl_c(
      const std::vector<std::filesystem::path>& caminhos);

  const session::ClipboardSync& sync() const { return sync_; }

 private:
  session::ClipboardSync sync_;
  std::optional<std::uint32_t> ultima_sequencia_;
  std::unique_ptr<session::ClipboardLocal> local_;
};

}  // namespace qor::host

#pragma once
// The clipboard rules one side of a session applies: which direction may
// send or accept, how large a content may be, sequence numbers against
// repeats, and the memory of the last content seen so that a content that
// just arrived is not sent straight back. No platform code, no logging, no
// lock: one owner (the host session's task or the viewer's loop) uses it.
#include <cstdint>
#include <expected>
#include <optional>

#include "qor-control/clipboard.hpp"
#include "qor-session/clipboard/clipboard_error.hpp"
#include "qor-session/clipboard_config.hpp"

namespace qor::session {

using control::ArquivoClipboard;
using control::ClipboardConteudo;
using control::ClipboardMensagem;

enum class SentidoClipboard : std::uint8_t { host_para_viewer, viewer_para_host };

// Text bytes, or the sum of the files' bytes (names not counted).
std::uint64_t tamanho(const ClipboardConteudo& conteudo);

class ClipboardSync {
 public:
  explicit ClipboardSync(ClipboardConfig config) : config_(config) {}
  static ClipboardSync novo(ClipboardConfig config) { return ClipboardSync(config); }

  // The automatic path (our clipboard changed): only in `automatico`.
  // Nothing when the content equals the last one prepared or accepted. A
  // content whose message would pass the control channel's ceiling is
  // refused as too large, with the encoded size and the ceiling.
  std::expected<std::optional<ClipboardMensagem>, ClipboardError> preparar(SentidoClipboard sentido,
                                                                            ClipboardConteudo conteudo);
  // The user asked: `manual` or `automatico`.
  std::expected<std::optional<ClipboardMensagem>, ClipboardError> preparar_manual(SentidoClipboard sentido,
                                                                                   ClipboardConteudo conteudo);
  // Whether an incoming message is to be written to our clipboard: false for
  // a repeat or an older one. Checks the mode, then the size, then `seq`.
  std::expected<bool, ClipboardError> aceitar(SentidoClipboard sentido, const ClipboardMensagem& mensagem);

  const ClipboardConfig& config() const { return config_; }
  ModoClipboard modo(SentidoClipboard sentido) const;
  std::optional<std::uint64_t> ultimo_seq_recebido() const { return ultimo_seq_recebido_; }
  const std::optional<ClipboardConteudo>& ultimo_conteudo() const { return ultimo_conteudo_; }
  std::uint64_t proximo_seq() const { return proximo_seq_; }

 private:
  std::expected<std::optional<ClipboardMensagem>, ClipboardError> montar_mensagem(ClipboardConteudo conteudo);

  std::optional<std::uint64_t> ultimo_seq_recebido_;
  std::optional<ClipboardConteudo> ultimo_conteudo_;
  ClipboardConfig config_;
  std::uint64_t proximo_seq_ = 1;
};

}  // namespace qor::session

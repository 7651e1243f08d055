#pragma once
// The machine's clipboard on X11: the CLIPBOARD selection. A thread
// "qor-clipboard" owns one display connection and an unmapped window; it
// serves what we own (text as UTF8_STRING and text/plain;charset=utf-8, files
// as text/uri-list and x-special/gnome-copied-files "copy", INCR for large
// values) and runs every read. The calls post to it and wait for its answer,
// so they block and may come from any thread.
//
// The sequence number counts the XFixes notifications on CLIPBOARD (a new
// owner, its window destroyed, its client closed), from 1, skipping 0.
// A selection owned by a window of this process is never converted (that
// would wait on ourselves): our own content is answered from memory, any
// other window of ours reads as empty.
//
// An unreachable display, a lost connection or an owner silent for 1 s (also
// between INCR chunks) is ClipboardIndisponivel.
#include <chrono>
#include <memory>
#include <string>

#include "qor-session/clipboard/area.hpp"

namespace qor::session {

// Windows of this process that may own CLIPBOARD (besides the clipboard
// thread's own), so that their selection is never converted.
void registrar_janela_do_processo(unsigned long janela);
void remover_janela_do_processo(unsigned long janela);

class AreaX11 : public Area {
 public:
  // `display` empty: $DISPLAY. A display that cannot be reached makes every
  // call fail until one opens it (`disponivel` tries again).
  explicit AreaX11(std::string display = {});
  ~AreaX11() override;
  AreaX11(const AreaX11&) = delete;
  AreaX11& operator=(const AreaX11&) = delete;

  std::optional<std::uint32_t> sequencia() override;
  std::expected<void, ClipboardError> disponivel() override;
  std::expected<bool, ClipboardError> tem_arquivos() override;
  std::expected<std::vector<std::filesystem::path>, ClipboardError> ler_caminhos() override;
  std::expected<std::optional<std::string>, ClipboardError> ler_texto() override;
  std::expected<void, ClipboardError> escrever_texto(const std::string& texto) override;
  std::expected<void, ClipboardError> escrever_caminhos(const std::vector<std::filesystem::path>& caminhos) override;

  // Waits until the sequence number is other than `antes`, or the deadline.
  std::optional<std::uint32_t> esperar_sequencia_alem(std::optional<std::uint32_t> antes,
                                                      std::chrono::milliseconds prazo);

  struct Nucleo;

 private:
  std::string display_;
  std::shared_ptr<Nucleo> n_;
};

// The file list of a text/uri-list or x-special/gnome-copied-files value:
// local file:// URIs, percent-decoded; comments, the "copy"/"cut" line and
// other schemes left out.
std::vector<std::filesystem::path> caminhos_da_lista_de_uris(std::string_view lista);
// The percent-encoded file:// URI of an absolute path.
std::string uri_de_arquivo(const std::filesystem::path& caminho);

}  // namespace qor::session

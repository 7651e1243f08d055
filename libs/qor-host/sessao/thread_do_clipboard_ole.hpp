#pragma once
// The clipboard thread that announces a viewer's Ctrl+C files on this
// machine, as the session sees it: started on the first offer that needs it,
// handed each later offer, stopped (and joined) when the handle is dropped.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qor-control/arquivo_ofertado.hpp"
#include "qor-host/clipboard_com/objeto_de_dados.hpp"

namespace qor::host {

class ThreadDoClipboardOle {
 public:
  virtual ~ThreadDoClipboardOle() = default;
  // Replaces this machine's clipboard with virtual files of these names and
  // sizes; `provedor` is called whenever a reader opens a file's content.
  // Returns at once; a failure to hand the offer over is the thread's to log.
  virtual void ofertar(std::vector<control::ArquivoOfertado> arquivos, ProvedorDeConteudo provedor) = 0;
};

// Starts the thread and waits for its start report; the error's text when it
// could not come up.
using IniciarClipboardOle = std::function<std::expected<std::unique_ptr<ThreadDoClipboardOle>, std::string>()>;

}  // namespace qor::host

#include "qor-host/clipboard_ole/iniciar_clipboard_ole.hpp"

#include "qor-base/log.hpp"

namespace qor::host {

namespace {

class ThreadReal final : public ThreadDoClipboardOle {
 public:
  explicit ThreadReal(ClipboardOle clip) : clip_(std::move(clip)) {}
  void ofertar(std::vector<control::ArquivoOfertado> arquivos, ProvedorDeConteudo provedor) override {
    // The offer stays in the mailbox for a later message; the session goes on.
    if (auto r = clip_.ofertar(std::move(arquivos), std::move(provedor)); !r)
      QOR_LOG_WARN("qor_host::clipboard_ole", "não consegui entregar a oferta à thread de clipboard",
                   log::campo("erro", r.error().texto()));
  }

 private:
  ClipboardOle clip_;
};

}  // namespace

IniciarClipboardOle iniciar_clipboard_ole(AbrirApartamento abrir, std::chrono::milliseconds espera) {
  return [abrir = std::move(abrir), espera]() -> std::expected<std::unique_ptr<ThreadDoClipboardOle>, std::string> {
    auto clip = ClipboardOle::iniciar(abrir, espera);
    if (!clip) return std::unexpected(clip.error().texto());
    return std::make_unique<ThreadReal>(std::move(*clip));
  };
}

}  // namespace qor::host

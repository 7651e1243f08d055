#pragma once
// A clipboard thread that only records: how often it was started, each offer
// with its provider (so a test can play the reader), and whether it was
// stopped. Its first `falhas` starts fail with the text a thread that cannot
// initialise gives.
#include <mutex>

#include "qor-host/sessao/thread_do_clipboard_ole.hpp"

namespace qor::host {

struct RegistroDoClipboardOleFalso {
  struct Oferta {
    std::vector<control::ArquivoOfertado> arquivos;
    ProvedorDeConteudo provedor;
  };
  int falhas = 0;
  int inicios = 0;
  int encerradas = 0;
  std::vector<Oferta> ofertas;
};

class ThreadDoClipboardOleFalsa final : public ThreadDoClipboardOle {
 public:
  explicit ThreadDoClipboardOleFalsa(std::shared_ptr<RegistroDoClipboardOleFalso> r) : r_(std::move(r)) {}
  ~ThreadDoClipboardOleFalsa() override { ++r_->encerradas; }
  void ofertar(std::vector<control::ArquivoOfertado> arquivos, ProvedorDeConteudo provedor) override {
    r_->ofertas.push_back({std::move(arquivos), std::move(provedor)});
  }

 private:
  std::shared_ptr<RegistroDoClipboardOleFalso> r_;
};

inline IniciarClipboardOle iniciar_clipboard_ole_falso(std::shared_ptr<RegistroDoClipboardOleFalso> r) {
  return [r]() -> std::expected<std::unique_ptr<ThreadDoClipboardOle>, std::string> {
    ++r->inicios;
    if (r->falhas > 0) {
      --r->falhas;
      return std::unexpected("a thread de clipboard não conseguiu inicializar o COM");
    }
    return std::make_unique<ThreadDoClipboardOleFalsa>(r);
  };
}

}  // namespace qor::host

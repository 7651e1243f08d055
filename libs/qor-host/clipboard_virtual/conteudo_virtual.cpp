#include "qor-host/clipboard_virtual/conteudo_virtual.hpp"

namespace qor::host {

void ConteudoVirtual::definir_estado(EstadoDoConteudo estado) {
  {
    std::lock_guard trava(trava_);
    estado_ = std::move(estado);
    ++mudancas_;
  }
  mudou_.notify_all();
}

EstadoDoConteudo ConteudoVirtual::estado() const {
  std::lock_guard trava(trava_);
  return estado_;
}

}  // namespace qor::host

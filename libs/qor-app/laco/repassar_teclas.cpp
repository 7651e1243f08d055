#include "qor-app/laco/repassar_teclas.hpp"

#include <utility>

namespace qor::app {

void repassar_teclas(Receptor<proto::InputEvent> capturadas, std::shared_ptr<std::atomic<bool>> repassar,
                     Remetente<proto::InputEvent> sessao) {
  while (auto tecla = capturadas.receber_bloqueando()) {
    if (!repassar->load()) continue;
    if (!sessao.enviar_bloqueando(std::move(*tecla))) return;
  }
}

}  // namespace qor::app

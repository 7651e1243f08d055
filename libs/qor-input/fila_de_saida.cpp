#include "qor-input/fila_de_saida.hpp"

#include "qor-base/log.hpp"

namespace qor::input {

namespace {

bool eh_movimento(const proto::InputEvent& e) {
  return std::holds_alternative<proto::InputEvent::MouseMove>(e.v);
}

void colapsar_movimentos(std::deque<proto::InputEvent>& fila) {
  std::deque<proto::InputEvent> nova;
  const std::size_t antes = fila.size();
  for (std::size_t i = 0; i < antes; ++i) {
    if (eh_movimento(fila[i]) && i + 1 < antes && eh_movimento(fila[i + 1])) continue;
    nova.push_back(std::move(fila[i]));
  }
  if (nova.size() < antes)
    QOR_LOG_DEBUG("qorbridge::entrada", "movimentos colapsados na fila de saída (o enlace está mais lento que a mão)",
                  log::campo("antes", antes), log::campo("depois", nova.size()));
  fila = std::move(nova);
}

}  // namespace

void drenar_fila_de_entrada(Remetente<proto::InputEvent>& entrada, std::deque<proto::InputEvent>& fila) {
  while (!fila.empty()) {
    // A copy: a send refused for lack of room leaves the event at the front.
    switch (entrada.tentar_enviar(fila.front())) {
      case ResultadoDoEnvio::Enviado:
        fila.pop_front();
        continue;
      case ResultadoDoEnvio::Fechado:
        fila.clear();
        return;
      case ResultadoDoEnvio::Cheio:
        if (fila.size() >= 2) colapsar_movimentos(fila);
        return;
    }
  }
}

}  // namespace qor::input

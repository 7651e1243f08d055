#include "qor-input/captura/estado.hpp"

#include <algorithm>

namespace qor::input {

EstadoDaCaptura& estado_da_captura() {
  static EstadoDaCaptura e;
  return e;
}

std::chrono::steady_clock::time_point base_do_raw_input() {
  static const auto base = std::chrono::steady_clock::now();
  return base;
}

std::chrono::steady_clock::time_point base_do_gancho() {
  static const auto base = std::chrono::steady_clock::now();
  return base;
}

std::uint64_t agora_ms(std::chrono::steady_clock::time_point base) {
  auto d = std::chrono::steady_clock::now() - base;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 1));
}

bool reportar_no_slot(SlotDeRelato& slot, const proto::InputEvent::Key& tecla) {
  std::unique_lock g(slot.mutex, std::try_to_lock);
  if (!g.owns_lock() || !slot.remetente) return false;
  return slot.remetente->tentar_enviar(proto::InputEvent{tecla}) == ResultadoDoEnvio::Enviado;
}

void reportar_pelo_raw_input(const proto::InputEvent::Key& tecla) {
  EstadoDaCaptura& s = estado_da_captura();
  if (!reportar_no_slot(s.slot_do_raw_input, tecla)) return;
  s.raw_entregues.fetch_add(1);
  s.ultimo_raw_input.store(agora_ms(base_do_raw_input()));
}

void registrar_gancho(const std::shared_ptr<CaixaDePedidos>& caixa) {
  EstadoDaCaptura& s = estado_da_captura();
  std::lock_guard g(s.mutex_dos_ganchos);
  std::erase_if(s.ganchos, [](const auto& w) { return w.expired(); });
  s.ganchos.push_back(caixa);
}

void avisar_ganchos() {
  EstadoDaCaptura& s = estado_da_captura();
  std::lock_guard g(s.mutex_dos_ganchos);
  for (const auto& w : s.ganchos)
    if (auto c = w.lock()) c->postar(CaixaDePedidos::Reavaliar);
}

}  // namespace qor::input

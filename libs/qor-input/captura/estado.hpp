#pragma once
// The process-wide state the two keyboard captures share with the screens:
// one report slot per path, the counters and time stamps the status queries
// read, the capture switch and the hook generation. One instance per process,
// living as long as it; counters are never reset.
//
// The capture threads only ever try-lock a slot (a key is never held up by
// the program); starts and stops lock it and wait. Everything else is atomic.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "qor-base/canal.hpp"
#include "qor-input/captura/caixa_de_pedidos.hpp"
#include "qor-proto/input_event.hpp"

namespace qor::input {

struct SlotDeRelato {
  std::mutex mutex;
  std::optional<Remetente<proto::InputEvent>> remetente;
};

struct EstadoDaCaptura {
  SlotDeRelato slot_do_raw_input;
  std::atomic<std::uint64_t> raw_entregues{0};
  // Milliseconds since the Raw Input time base; 0 = none yet.
  std::atomic<std::uint64_t> ultimo_raw_input{0};

  SlotDeRelato slot_do_gancho;
  std::atomic<bool> captura_ativa{false};
  std::atomic<std::uint64_t> brutas{0};
  std::atomic<std::uint64_t> vistas{0};
  std::atomic<std::uint64_t> entregues{0};
  std::atomic<std::uint64_t> ultimo_evento_do_gancho{0};
  std::atomic<std::uint32_t> ultimo_sem_tecla{0};
  std::atomic<std::uint64_t> geracao_do_gancho{0};

  // Hook threads holding the keyboard grab right now (the newest, and an
  // older one until it has seen it is no longer the newest). While one holds
  // it, the hook reports what Raw Input would have, and Raw Input is silent,
  // so no key reaches a channel twice.
  std::atomic<int> teclado_agarrado{0};

  // The request boxes of the running hook threads, told when the switch or
  // the newest capture changes or when one of them lets the grab go.
  std::mutex mutex_dos_ganchos;
  std::vector<std::weak_ptr<CaixaDePedidos>> ganchos;
};

EstadoDaCaptura& estado_da_captura();

// Each fixed on first use, safely when threads race for it.
std::chrono::steady_clock::time_point base_do_raw_input();
std::chrono::steady_clock::time_point base_do_gancho();
// Milliseconds since the base; at least 1, since 0 means "none yet".
std::uint64_t agora_ms(std::chrono::steady_clock::time_point base);

// Try-locks the slot and sends into the sender it holds; true when sent.
bool reportar_no_slot(SlotDeRelato& slot, const proto::InputEvent::Key& tecla);
// A key Raw Input saw (or would have, behind the grab): through its slot and
// counted there.
void reportar_pelo_raw_input(const proto::InputEvent::Key& tecla);

void registrar_gancho(const std::shared_ptr<CaixaDePedidos>& caixa);
// Posts Reavaliar to every running hook thread.
void avisar_ganchos();

}  // namespace qor::input

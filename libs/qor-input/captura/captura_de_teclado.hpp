#pragma once
// The viewer's keyboard capture, below the window toolkit, on two threads of
// its own. Both turn a key transition into `InputEvent::Key` through the key
// position's XKB name and report it into the channel whose sender the caller
// hands over at start (the screens pass one unbounded channel per tab).
//
// - Raw Input, thread "qor-rawinput": XInput2 raw key events on the root
//   window. It observes every key without taking it from the desktop and
//   reports only while the focused window belongs to this process.
// - The hook, thread "qor-captura-teclado": while the capture switch is on,
//   the newest hook capture holds an active grab of the master keyboard and
//   judges every key (`gancho_teclado`): what it maps it reports and swallows,
//   so no other program sees it; F11, unmapped keys, injected keys (from an
//   XTEST device) and keys it could not send pass on. A key that passes
//   reaches the focused window as a synthetic core event (XSendEvent), which
//   some programs ignore (xterm, unless allowSendEvents is set). A grab
//   another client holds leaves keys on their normal way until the next
//   switch change or re-installation request.
//
// While the grab is held Raw Input is silent and the hook reports, through
// Raw Input's slot and counters, each key it lets pass that Raw Input would
// have reported; a swallowed key never reaches Raw Input. So a key reaches a
// channel once.
//
// Starts and stops are for one caller thread (the screens'); the status
// queries are cheap and callable from any thread. Disposing of a handle stops
// and joins its thread. Nothing here logs: the screens log the start results.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "qor-base/canal.hpp"
#include "qor-base/thread_nomeada.hpp"
#include "qor-proto/input_event.hpp"

namespace qor::input {

class CaixaDePedidos;

// Which keys the hook counts as injected.
enum class RegraDeInjecao {
  DispositivosXTest,  // those whose source is an XTEST device
  Nenhuma,            // none (for tests, which type through XTEST)
};

class CapturaRawInput {
 public:
  CapturaRawInput(CapturaRawInput&&) noexcept;
  CapturaRawInput& operator=(CapturaRawInput&&) noexcept;
  ~CapturaRawInput() { parar(); }

  // Ends and joins the thread, then empties Raw Input's slot. Idempotent.
  void parar();
  std::uint32_t thread_id() const { return tid_; }

 private:
  friend std::expected<CapturaRawInput, std::string> iniciar_raw_input(Remetente<proto::InputEvent>);
  CapturaRawInput() = default;
  ThreadNomeada thread_;
  std::shared_ptr<CaixaDePedidos> caixa_;
  std::uint32_t tid_ = 0;
};

class CapturaDeTeclado {
 public:
  CapturaDeTeclado(CapturaDeTeclado&&) noexcept;
  CapturaDeTeclado& operator=(CapturaDeTeclado&&) noexcept;
  ~CapturaDeTeclado() { parar(); }

  // The newest capture (its generation is still the hook generation) also
  // switches capture off, before the join, and empties the hook's slot,
  // after it; an older one stops only its own thread. Idempotent.
  void parar();
  // Asks the thread to release its grab and take it again; it keeps running,
  // unless the X connection fails on the way.
  void pedir_reinstalacao_do_gancho();
  std::uint64_t geracao() const { return geracao_; }
  std::uint32_t thread_id() const { return tid_; }

 private:
  friend std::expected<CapturaDeTeclado, std::string> iniciar_captura_teclado(Remetente<proto::InputEvent>,
                                                                              RegraDeInjecao);
  CapturaDeTeclado() = default;
  ThreadNomeada thread_;
  std::shared_ptr<CaixaDePedidos> caixa_;
  std::uint64_t geracao_ = 0;
  std::uint32_t tid_ = 0;
};

// Both wait, without a limit, for the thread's start report; the error is a
// text for the screens' log. A failed start leaves the slot holding the
// sender; the next start of the same kind replaces it. The X display is
// $DISPLAY.
std::expected<CapturaRawInput, std::string> iniciar_raw_input(Remetente<proto::InputEvent> remetente);
std::expected<CapturaDeTeclado, std::string> iniciar_captura_teclado(
    Remetente<proto::InputEvent> remetente, RegraDeInjecao injetadas = RegraDeInjecao::DispositivosXTest);

void definir_captura_ativa(bool ativa);

bool captura_ativa();
struct ContadoresDoGancho {
  std::uint64_t brutas = 0;     // hook events handled while the switch was on
  std::uint64_t vistas = 0;     // of those, the ones that found a Key other than F11
  std::uint64_t entregues = 0;  // of those, the ones reported and swallowed
  friend bool operator==(const ContadoresDoGancho&, const ContadoresDoGancho&) = default;
};
ContadoresDoGancho contadores_do_gancho();
// The keycode of the last key the hook found no Key for.
std::optional<std::uint32_t> ultimo_scancode_sem_tecla();
std::optional<std::uint64_t> ms_desde_ultimo_evento_do_gancho();
std::uint64_t eventos_raw_input();
std::optional<std::uint64_t> ms_desde_ultimo_raw_input();
// The window with the input focus, or one of its ancestors, carries
// _NET_WM_PID equal to this process's id. One query connection, opened on
// first use and shared behind a lock.
bool janela_ativa_eh_nossa();
struct ProcessoElevado {
  std::uint32_t pid = 0;
  bool elevado = false;  // running as root
};
ProcessoElevado processo_elevado();

}  // namespace qor::input

#pragma once
// One connection to an X server, owned by one thread: the thread that uses it
// owns it, and no other thread touches it meanwhile (it may be handed to
// another thread between uses, e.g. opened on one and moved into a worker).
//
// Xlib's error handlers are process-wide; this layer installs them once, on
// the first `abrir`, together with XInitThreads, and they never end the
// process:
// - a protocol error goes to the trap of the thread that reads it (see
//   `com_armadilha`); outside a trap it is logged under "qor_x11" and dropped;
// - an I/O error (the server went away) marks the connection lost: every
//   later call on it sees `perdida()`, and `com_armadilha`/`sincronizar`
//   return ConexaoPerdida. Xlib returns from its calls on a lost connection
//   without reaching the server; the owner closes it by destroying it and
//   opens a new one to rebuild.
//
// This header leaves Xlib's macros (None, True, Bool, Status...) out, so it
// can sit beside gtest and our own headers; a source that calls Xlib
// includes <X11/Xlib.h> itself, after gtest in a test.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "qor-x11/erro_x11.hpp"

struct _XDisplay;
typedef struct _XDisplay Display;

namespace qor::x11 {

// An Xlib XID (Window, Pixmap, Atom...).
using Id = unsigned long;

// XInitThreads and the handlers, once per process. `Conexao::abrir` calls it;
// call it first yourself only if you open a Display without this layer.
void iniciar();

class Armadilha;
std::expected<void, ErroX11> fechar_armadilha(class Conexao&, Armadilha&);

class Conexao {
 public:
  // `display` empty: $DISPLAY.
  static std::expected<Conexao, ErroX11> abrir(std::string_view display = {});

  Conexao(Conexao&&) noexcept;
  Conexao& operator=(Conexao&&) noexcept;
  ~Conexao();

  Display* display() const;
  Id raiz() const;
  int tela() const;
  // The name it was opened with ("" for $DISPLAY), for reopening.
  const std::string& nome() const;
  bool perdida() const;

  // XSync; the first protocol error since the last sync on this thread's
  // trap, or ConexaoPerdida.
  std::expected<void, ErroX11> sincronizar();

  // Runs `f()` under a trap, syncs, and returns its value, or the first
  // protocol error the requests it made caused, or ConexaoPerdida. Traps
  // nest: an inner trap catches its own errors.
  template <class F>
  auto com_armadilha(F&& f) -> std::expected<std::invoke_result_t<F>, ErroX11>;

 private:
  struct Estado;
  static void marcar_perdida(Display*, void* estado);
  explicit Conexao(std::unique_ptr<Estado> e);
  std::unique_ptr<Estado> e_;
};

// The trap of the calling thread for one display: protocol errors on that
// display while it lives are kept (the first) instead of logged.
class Armadilha {
 public:
  explicit Armadilha(Display* display);
  ~Armadilha();
  Armadilha(const Armadilha&) = delete;
  Armadilha& operator=(const Armadilha&) = delete;

  // The first error caught, taken out of the trap.
  std::optional<erro::Protocolo> tomar();

 private:
  friend struct Tratadores;
  // Syncs and gives what `com_armadilha` returns when f() is done.
  friend std::expected<void, ErroX11> fechar_armadilha(Conexao&, Armadilha&);
  Display* display_;
  Armadilha* anterior_;
  std::optional<erro::Protocolo> erro_;
};

template <class F>
auto Conexao::com_armadilha(F&& f) -> std::expected<std::invoke_result_t<F>, ErroX11> {
  using R = std::invoke_result_t<F>;
  if (perdida()) return std::unexpected(erro::ConexaoPerdida{});
  Armadilha armadilha(display());
  if constexpr (std::is_void_v<R>) {
    std::invoke(std::forward<F>(f));
    return fechar_armadilha(*this, armadilha);
  } else {
    R r = std::invoke(std::forward<F>(f));
    auto fim = fechar_armadilha(*this, armadilha);
    if (!fim) return std::unexpected(std::move(fim).error());
    return r;
  }
}

}  // namespace qor::x11

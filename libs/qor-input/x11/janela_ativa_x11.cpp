// Whether the window with the input focus is ours: it, or the first of its
// ancestors that says which process it belongs to (_NET_WM_PID, which the
// window toolkit sets), names this process.
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <mutex>
#include <optional>

#include "qor-input/captura/captura_de_teclado.hpp"
#include "qor-x11/conexao.hpp"

namespace qor::input {

namespace {

struct Consulta {
  std::mutex mutex;
  std::optional<x11::Conexao> conexao;
  Atom net_wm_pid = None;
};

Consulta& consulta() {
  static Consulta c;
  return c;
}

// The window's _NET_WM_PID, if it has one.
std::optional<unsigned long> pid_da_janela(Display* d, Window w, Atom atomo) {
  Atom tipo = None;
  int formato = 0;
  unsigned long n = 0, resto = 0;
  unsigned char* dados = nullptr;
  std::optional<unsigned long> pid;
  if (XGetWindowProperty(d, w, atomo, 0, 1, False, XA_CARDINAL, &tipo, &formato, &n, &resto, &dados) == Success &&
      tipo == XA_CARDINAL && formato == 32 && n == 1)
    pid = *reinterpret_cast<unsigned long*>(dados);
  if (dados) XFree(dados);
  return pid;
}

std::optional<Window> pai(Display* d, Window w) {
  Window raiz = 0, p = 0;
  Window* filhos = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &raiz, &p, &filhos, &n)) return std::nullopt;
  if (filhos) XFree(filhos);
  return p;
}

bool focada_eh_nossa(x11::Conexao& conexao, Atom atomo) {
  Display* d = conexao.display();
  Window w = 0;
  int volta = 0;
  XGetInputFocus(d, &w, &volta);
  const auto nosso = static_cast<unsigned long>(getpid());
  while (w != None && w != PointerRoot && w != conexao.raiz()) {
    if (auto pid = pid_da_janela(d, w, atomo)) return *pid == nosso;
    auto p = pai(d, w);
    if (!p) return false;
    w = *p;
  }
  return false;
}

}  // namespace

bool janela_ativa_eh_nossa() {
  Consulta& c = consulta();
  std::lock_guard g(c.mutex);
  if (!c.conexao || c.conexao->perdida()) {
    c.conexao.reset();
    auto aberta = x11::Conexao::abrir();
    if (!aberta) return false;
    c.conexao.emplace(std::move(*aberta));
    c.net_wm_pid = XInternAtom(c.conexao->display(), "_NET_WM_PID", False);
  }
  // A window that vanishes on the way answers no.
  auto r = c.conexao->com_armadilha([&] { return focada_eh_nossa(*c.conexao, c.net_wm_pid); });
  return r && *r;
}

}  // namespace qor::input

#include "qor-app/laco/testes/janela_de_teste.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qor::app::testes_do_laco {

x11::Id criar_janela_de_teste(x11::Conexao& conexao) {
  Display* d = conexao.display();
  Window w = XCreateSimpleWindow(d, conexao.raiz(), 0, 0, 200, 100, 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);
  return w;
}

bool janela_urgente(x11::Conexao& conexao, x11::Id janela) {
  XWMHints* dicas = XGetWMHints(conexao.display(), janela);
  if (!dicas) return false;
  bool urgente = (dicas->flags & XUrgencyHint) != 0;
  XFree(dicas);
  return urgente;
}

}  // namespace qor::app::testes_do_laco

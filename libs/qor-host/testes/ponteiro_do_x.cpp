#include "qor-host/testes/ponteiro_do_x.hpp"

#include <X11/Xlib.h>

namespace qor::host::teste {

std::optional<std::pair<int, int>> posicao_do_ponteiro(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return std::nullopt;
  Window raiz = 0, filha = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mascara = 0;
  const bool ok = XQueryPointer(d, DefaultRootWindow(d), &raiz, &filha, &rx, &ry, &wx, &wy, &mascara);
  XCloseDisplay(d);
  if (!ok) return std::nullopt;
  return std::pair{rx, ry};
}

}  // namespace qor::host::teste

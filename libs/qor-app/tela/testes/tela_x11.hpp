#pragma once
// What the window tests read of the X server: a window's pixel, and the
// output of a tool run against the test's display.
#include <cstdio>
#include <optional>
#include <string>

#include "qor-x11/conexao.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qor::app::testes {

// 0xRRGGBB of the window's pixel at (x, y).
inline std::optional<unsigned> pixel(x11::Conexao& c, x11::Id janela, int x, int y) {
  XImage* img = XGetImage(c.display(), janela, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return std::nullopt;
  unsigned v = static_cast<unsigned>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
  XDestroyImage(img);
  return v;
}

// The standard output of `comando` (a shell line) with DISPLAY set, without
// its last line break.
inline std::string saida_de(const std::string& display, const std::string& comando) {
  std::string texto;
  if (FILE* p = popen(("DISPLAY=" + display + " " + comando).c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) texto += buf;
    pclose(p);
  }
  while (!texto.empty() && texto.back() == '\n') texto.pop_back();
  return texto;
}

}  // namespace qor::app::testes

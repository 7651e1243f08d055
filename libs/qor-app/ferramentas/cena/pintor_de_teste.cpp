// A plain X client for the end-to-end scene: a window over the whole screen
// painted with the colour blocks of blocos.hpp. Every character it receives
// (as XLookupString gives it, Return as a newline) is appended to a file, and
// every button press as a line "clique X Y BOTAO" to another, so a test can
// see what reached the host's applications.
//
//   pintor_de_teste --texto ARQUIVO [--cliques ARQUIVO]      (display: $DISPLAY)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "cena/blocos.hpp"

namespace {

unsigned long pixel(const qor::cena::Cor& c) {
  // Xvfb's default visual at depth 24 is TrueColor 8:8:8.
  return (static_cast<unsigned long>(c.r) << 16) | (static_cast<unsigned long>(c.g) << 8) | c.b;
}

void pintar(Display* d, Window w, GC gc, int largura, int altura) {
  for (int i = 0; i < qor::cena::kColunas * qor::cena::kLinhas; ++i) {
    const auto r = qor::cena::bloco(i, largura, altura);
    XSetForeground(d, gc, pixel(qor::cena::kCores[static_cast<std::size_t>(i)]));
    XFillRectangle(d, w, gc, r.x, r.y, static_cast<unsigned>(r.largura), static_cast<unsigned>(r.altura));
  }
  XFlush(d);
}

// Appends and flushes at once: the test reads the file while we run.
void acrescentar(const std::string& caminho, const std::string& texto) {
  std::ofstream f(caminho, std::ios::app | std::ios::binary);
  f << texto;
}

}  // namespace

int main(int argc, char** argv) {
  std::string texto, cliques;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--texto") == 0) texto = argv[i + 1];
    else if (std::strcmp(argv[i], "--cliques") == 0) cliques = argv[i + 1];
  }
  if (texto.empty()) {
    std::fprintf(stderr, "uso: pintor_de_teste --texto ARQUIVO [--cliques ARQUIVO]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "pintor_de_teste: não consegui abrir o display\n");
    return 1;
  }
  const int tela = DefaultScreen(d);
  const int largura = DisplayWidth(d, tela), altura = DisplayHeight(d, tela);
  XSetWindowAttributes atributos{};
  atributos.override_redirect = True;  // no window manager: sit exactly over the screen
  atributos.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask;
  Window w = XCreateWindow(d, RootWindow(d, tela), 0, 0, static_cast<unsigned>(largura),
                           static_cast<unsigned>(altura), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWEventMask, &atributos);
  XStoreName(d, w, "pintor_de_teste");
  GC gc = XCreateGC(d, w, 0, nullptr);
  XMapRaised(d, w);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case MapNotify:
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        pintar(d, w, gc, largura, altura);
        // Ready: the blocks are on the screen and keys come to us.
        std::printf("pronto %dx%d\n", largura, altura);
        std::fflush(stdout);
        break;
      case Expose:
        if (e.xexpose.count == 0) pintar(d, w, gc, largura, altura);
        break;
      case KeyPress: {
        char buf[32];
        KeySym ks;
        const int n = XLookupString(&e.xkey, buf, sizeof buf, &ks, nullptr);
        std::string s(buf, static_cast<std::size_t>(n > 0 ? n : 0));
        for (auto& c : s)
          if (c == '\r') c = '\n';
        if (!s.empty()) acrescentar(texto, s);
        break;
      }
      case ButtonPress:
        if (!cliques.empty())
          acrescentar(cliques, "clique " + std::to_string(e.xbutton.x) + " " + std::to_string(e.xbutton.y) +
                                   " " + std::to_string(e.xbutton.button) + "\n");
        break;
      default:
        break;
    }
  }
}

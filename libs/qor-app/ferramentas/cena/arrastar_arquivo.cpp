// Drops one file onto the window under a point of $DISPLAY, as a file manager
// would: the XDND protocol with the file offered as text/uri-list. Tools that
// only inject pointer events cannot do this, since a drop is a conversation
// between two clients.
//
//   arrastar_arquivo X Y ARQUIVO
// Exits 0 once the target reports the drop finished (and accepted), 1 otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

struct Atomos {
  Atom aware, enter, position, status, drop, finished, selection, copiar, lista_de_uris;
  explicit Atomos(Display* d)
      : aware(XInternAtom(d, "XdndAware", False)),
        enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)),
        status(XInternAtom(d, "XdndStatus", False)),
        drop(XInternAtom(d, "XdndDrop", False)),
        finished(XInternAtom(d, "XdndFinished", False)),
        selection(XInternAtom(d, "XdndSelection", False)),
        copiar(XInternAtom(d, "XdndActionCopy", False)),
        lista_de_uris(XInternAtom(d, "text/uri-list", False)) {}
};

// The XDND version a window announces, if it takes drops at all.
std::optional<long> versao_xdnd(Display* d, Window w, const Atomos& a) {
  Atom tipo;
  int formato;
  unsigned long n, resto;
  unsigned char* dados = nullptr;
  if (XGetWindowProperty(d, w, a.aware, 0, 1, False, XA_ATOM, &tipo, &formato, &n, &resto, &dados) != Success)
    return std::nullopt;
  std::optional<long> v;
  if (tipo == XA_ATOM && n == 1) v = static_cast<long>(*reinterpret_cast<Atom*>(dados));
  if (dados) XFree(dados);
  return v;
}

// The outermost window under the point that announces XDND.
std::optional<std::pair<Window, long>> alvo_em(Display* d, int x, int y, const Atomos& a) {
  Window raiz = DefaultRootWindow(d), atual = raiz, filho = None;
  int tx, ty;
  while (XTranslateCoordinates(d, raiz, atual, x, y, &tx, &ty, &filho) && filho != None) {
    atual = filho;
    if (auto v = versao_xdnd(d, atual, a)) return std::pair{atual, *v};
  }
  return std::nullopt;
}

void enviar(Display* d, Window alvo, Atom tipo, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = alvo;
  e.xclient.message_type = tipo;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, alvo, False, NoEventMask, &e);
  XFlush(d);
}

std::string uri_de(const std::filesystem::path& p) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : std::filesystem::absolute(p).string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "uso: arrastar_arquivo X Y ARQUIVO\n");
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const std::string uri = uri_de(argv[3]);
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> conexao(XOpenDisplay(nullptr), &XCloseDisplay);
  Display* d = conexao.get();
  if (!d) {
    std::fprintf(stderr, "arrastar_arquivo: não consegui abrir o display\n");
    return 1;
  }
  const Atomos a(d);
  const auto alvo = alvo_em(d, x, y, a);
  if (!alvo) {
    std::fprintf(stderr, "arrastar_arquivo: nenhuma janela que aceite arrastar em %d,%d\n", x, y);
    return 1;
  }
  const auto [janela, versao_do_alvo] = *alvo;
  const long versao = versao_do_alvo < 5 ? versao_do_alvo : 5;
  Window origem = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, a.selection, origem, CurrentTime);

  enviar(d, janela, a.enter, static_cast<long>(origem), versao << 24, static_cast<long>(a.lista_de_uris), 0, 0);
  enviar(d, janela, a.position, static_cast<long>(origem), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
         static_cast<long>(a.copiar));

  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool soltou = false;
  while (std::chrono::steady_clock::now() < prazo) {
    if (!XPending(d)) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == a.status && !soltou) {
      if (!(e.xclient.data.l[1] & 1)) {
        std::fprintf(stderr, "arrastar_arquivo: a janela recusou o arquivo\n");
        enviar(d, janela, XInternAtom(d, "XdndLeave", False), static_cast<long>(origem), 0, 0, 0, 0);
        return 1;
      }
      soltou = true;
      enviar(d, janela, a.drop, static_cast<long>(origem), 0, CurrentTime, 0, 0);
    } else if (e.type == SelectionRequest) {
      auto& r = e.xselectionrequest;
      XEvent resposta{};
      resposta.xselection.type = SelectionNotify;
      resposta.xselection.requestor = r.requestor;
      resposta.xselection.selection = r.selection;
      resposta.xselection.target = r.target;
      resposta.xselection.time = r.time;
      resposta.xselection.property = None;
      if (r.target == a.lista_de_uris) {
        XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
        resposta.xselection.property = r.property;
      }
      XSendEvent(d, r.requestor, False, NoEventMask, &resposta);
      XFlush(d);
    } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
      // Version 5 says in l[1] whether the drop was taken: bit 0 by the
      // protocol, though some toolkits put the byte count read there.
      const bool aceito = versao < 5 || e.xclient.data.l[1] != 0;
      if (!aceito) std::fprintf(stderr, "arrastar_arquivo: a janela não aceitou a soltura\n");
      return aceito ? 0 : 1;
    }
  }
  std::fprintf(stderr, "arrastar_arquivo: a janela não respondeu em 10 s\n");
  return 1;
}

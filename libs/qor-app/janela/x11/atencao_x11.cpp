#include "qor-app/janela/atencao.hpp"

#include <array>
#include <optional>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "qor-x11/conexao.hpp"

namespace qor::app {

namespace {

// _NET_WM_STATE's actions.
constexpr long kRemover = 0;
constexpr long kAdicionar = 1;
// The request comes from a normal application.
constexpr long kFonteAplicativo = 1;

// A client message about `w` to the window manager, through the root.
void avisar_o_gerente(Display* d, x11::Id raiz, Window w, const char* tipo, std::array<long, 4> dados) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, tipo, False);
  ev.xclient.format = 32;
  for (std::size_t i = 0; i < dados.size(); ++i) ev.xclient.data.l[i] = dados[i];
  XSendEvent(d, raiz, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void pedir_estado(Display* d, x11::Id raiz, Window w, long acao, const char* estado) {
  avisar_o_gerente(d, raiz, w, "_NET_WM_STATE", {acao, static_cast<long>(XInternAtom(d, estado, False)), 0, kFonteAplicativo});
}

void marcar_urgencia(Display* d, Window w, bool urgente) {
  XWMHints* atuais = XGetWMHints(d, w);
  XWMHints dicas{};
  if (atuais) {
    dicas = *atuais;
    XFree(atuais);
  }
  if (urgente)
    dicas.flags |= XUrgencyHint;
  else
    dicas.flags &= ~XUrgencyHint;
  XSetWMHints(d, w, &dicas);
}

// The window's title: the UTF-8 _NET_WM_NAME, else WM_NAME.
std::optional<std::string> titulo_de(Display* d, Window w) {
  Atom tipo = 0;
  int formato = 0;
  unsigned long n = 0, resta = 0;
  unsigned char* dados = nullptr;
  std::optional<std::string> titulo;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &tipo, &formato, &n, &resta, &dados) == Success &&
      dados != nullptr && formato == 8)
    titulo.emplace(reinterpret_cast<char*>(dados), n);
  if (dados) XFree(dados);
  if (titulo) return titulo;
  char* nome = nullptr;
  if (XFetchName(d, w, &nome) && nome) {
    titulo.emplace(nome);
    XFree(nome);
  }
  return titulo;
}

// Depth first from `w`: with a window manager the program's window sits
// under the manager's frame, without one right under the root.
Window procurar_por_titulo(Display* d, Window w, std::string_view titulo, int profundidade) {
  Window raiz = 0, pai = 0;
  Window* filhos = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &raiz, &pai, &filhos, &n)) return 0;
  Window achada = 0;
  for (unsigned i = 0; i < n && achada == 0; ++i)
    if (titulo_de(d, filhos[i]) == titulo) achada = filhos[i];
  for (unsigned i = 0; i < n && achada == 0 && profundidade > 1; ++i)
    achada = procurar_por_titulo(d, filhos[i], titulo, profundidade - 1);
  if (filhos) XFree(filhos);
  return achada;
}

void pedir_ativacao(Display* d, x11::Id raiz, Window w) {
  avisar_o_gerente(d, raiz, w, "_NET_ACTIVE_WINDOW", {kFonteAplicativo, CurrentTime, 0, 0});
}

}  // namespace

void trazer_janela_para_frente(std::string_view titulo) {
  auto c = x11::Conexao::abrir();
  if (!c) return;
  // Top-level windows and those one frame below them.
  constexpr int kProfundidade = 2;
  (void)c->com_armadilha([&] {
    Display* d = c->display();
    Window w = procurar_por_titulo(d, static_cast<Window>(c->raiz()), titulo, kProfundidade);
    if (w == 0) return;
    // Mapping an iconified window restores it; a maximised one goes back to
    // its normal size.
    XMapRaised(d, w);
    pedir_estado(d, c->raiz(), w, kRemover, "_NET_WM_STATE_MAXIMIZED_VERT");
    pedir_estado(d, c->raiz(), w, kRemover, "_NET_WM_STATE_MAXIMIZED_HORZ");
    pedir_ativacao(d, c->raiz(), w);
    XSync(d, False);
    // Without a window manager nobody answers the activation: the focus
    // directly, once the window is viewable.
    XWindowAttributes at;
    if (XGetWindowAttributes(d, w, &at) && at.map_state == IsViewable) XSetInputFocus(d, w, RevertToParent, CurrentTime);
  });
}

struct AtencaoDaJanela::Estado {
  std::string display;
  std::optional<x11::Conexao> conexao;

  // The connection, reopened after a loss; none when there is no display.
  x11::Conexao* abrir() {
    if (conexao && conexao->perdida()) conexao.reset();
    if (!conexao) {
      auto aberta = x11::Conexao::abrir(display);
      if (!aberta) return nullptr;
      conexao.emplace(std::move(*aberta));
    }
    return &*conexao;
  }
};

AtencaoDaJanela::AtencaoDaJanela(std::string display) : e_(std::make_unique<Estado>()) {
  e_->display = std::move(display);
}
AtencaoDaJanela::~AtencaoDaJanela() = default;

void AtencaoDaJanela::chamar_atencao(std::uint64_t janela) {
  if (janela == 0) return;
  x11::Conexao* c = e_->abrir();
  if (!c) return;
  // A window gone or a refusal is ignored, like every failure here.
  (void)c->com_armadilha([&] {
    Display* d = c->display();
    Window w = static_cast<Window>(janela);
    XMapRaised(d, w);
    pedir_estado(d, c->raiz(), w, kAdicionar, "_NET_WM_STATE_ABOVE");
    pedir_estado(d, c->raiz(), w, kAdicionar, "_NET_WM_STATE_DEMANDS_ATTENTION");
    marcar_urgencia(d, w, true);
    XBell(d, 0);
  });
}

void AtencaoDaJanela::parar_de_chamar_atencao(std::uint64_t janela) {
  if (janela == 0) return;
  x11::Conexao* c = e_->abrir();
  if (!c) return;
  (void)c->com_armadilha([&] {
    Display* d = c->display();
    Window w = static_cast<Window>(janela);
    pedir_estado(d, c->raiz(), w, kRemover, "_NET_WM_STATE_ABOVE");
    pedir_estado(d, c->raiz(), w, kRemover, "_NET_WM_STATE_DEMANDS_ATTENTION");
    marcar_urgencia(d, w, false);
  });
}

}  // namespace qor::app

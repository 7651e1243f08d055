#include "qor-app/janela/atencao.hpp"

#include <optional>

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

void pedir_estado(Display* d, x11::Id raiz, Window w, long acao, const char* estado) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = acao;
  ev.xclient.data.l[1] = static_cast<long>(XInternAtom(d, estado, False));
  ev.xclient.data.l[2] = 0;
  ev.xclient.data.l[3] = kFonteAplicativo;
  XSendEvent(d, raiz, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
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

}  // namespace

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

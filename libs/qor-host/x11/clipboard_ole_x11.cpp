#include "qor-host/x11/clipboard_ole_x11.hpp"

#include <poll.h>

#include <chrono>
#include <optional>
#include <vector>

#include "qor-base/log.hpp"
#include "qor-host/clipboard_ole/colagem.hpp"
#include "qor-session/x11/area_x11.hpp"
#include "qor-x11/conexao.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qor::host {

namespace {

constexpr std::string_view kAlvo = "qor_host::clipboard_ole";
constexpr auto kServidorEmSilencio = std::chrono::seconds(1);
using Relogio = std::chrono::steady_clock;

class ApartamentoX11 : public Apartamento {
 public:
  static std::expected<std::unique_ptr<Apartamento>, std::string> abrir(const std::string& display);
  ~ApartamentoX11() override;

  int descritor() const override { return ConnectionNumber(d_); }
  std::expected<void, std::string> anunciar(std::shared_ptr<ObjetoDeDados> objeto) override;
  bool despachar() override;
  void esvaziar() override;

 private:
  explicit ApartamentoX11(x11::Conexao c) : c_(std::move(c)), d_(c_.display()) {}
  void tratar(XEvent& ev);
  void servir(const XSelectionRequestEvent& pedido);
  // The file list in the form `alvo` names; none when it cannot be given.
  std::optional<std::string> lista(Atom alvo);
  std::optional<Time> momento_do_servidor();
  Atom atomo(const char* nome) const { return XInternAtom(d_, nome, False); }

  x11::Conexao c_;
  Display* d_;
  Window janela_ = 0;
  Atom clipboard_ = 0, targets_ = 0, lista_uri_ = 0, gnome_ = 0, marca_de_tempo_ = 0;
  std::shared_ptr<ObjetoDeDados> objeto_;
  Time momento_ = CurrentTime;
  // Once a paste has fetched every file, later pastes of the same object
  // answer from here.
  std::optional<std::vector<std::filesystem::path>> caminhos_;
};

std::expected<std::unique_ptr<Apartamento>, std::string> ApartamentoX11::abrir(const std::string& display) {
  auto c = x11::Conexao::abrir(display);
  if (!c) return std::unexpected(c.error().texto());
  std::unique_ptr<ApartamentoX11> a(new ApartamentoX11(std::move(*c)));
  XSetWindowAttributes atributos{};
  atributos.event_mask = PropertyChangeMask;
  auto janela = a->c_.com_armadilha([&] {
    return XCreateWindow(a->d_, a->c_.raiz(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                         CWEventMask, &atributos);
  });
  if (!janela) return std::unexpected(janela.error().texto());
  a->janela_ = *janela;
  session::registrar_janela_do_processo(a->janela_);
  a->clipboard_ = a->atomo("CLIPBOARD");
  a->targets_ = a->atomo("TARGETS");
  a->lista_uri_ = a->atomo("text/uri-list");
  a->gnome_ = a->atomo("x-special/gnome-copied-files");
  a->marca_de_tempo_ = a->atomo("QOR_MOMENTO_OLE");
  if (auto ok = a->c_.sincronizar(); !ok) return std::unexpected(ok.error().texto());
  return std::unique_ptr<Apartamento>(std::move(a));
}

ApartamentoX11::~ApartamentoX11() {
  if (janela_ == 0) return;
  session::remover_janela_do_processo(janela_);
  if (!c_.perdida()) {
    XDestroyWindow(d_, janela_);
    XFlush(d_);
  }
}

std::optional<Time> ApartamentoX11::momento_do_servidor() {
  // A zero-length append to our own property brings back a PropertyNotify
  // carrying the server's time; requests met meanwhile are served.
  XChangeProperty(d_, janela_, marca_de_tempo_, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XFlush(d_);
  const auto prazo = Relogio::now() + kServidorEmSilencio;
  for (;;) {
    while (!c_.perdida() && XPending(d_) > 0) {
      XEvent ev;
      XNextEvent(d_, &ev);
      if (ev.type == PropertyNotify && ev.xproperty.window == janela_ && ev.xproperty.atom == marca_de_tempo_)
        return ev.xproperty.time;
      tratar(ev);
    }
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - Relogio::now()).count();
    if (c_.perdida() || resta <= 0) return std::nullopt;
    pollfd p{descritor(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(resta));
  }
}

std::expected<void, std::string> ApartamentoX11::anunciar(std::shared_ptr<ObjetoDeDados> objeto) {
  auto momento = momento_do_servidor();
  if (!momento) return std::unexpected(std::string("o servidor X não respondeu"));
  XSetSelectionOwner(d_, clipboard_, janela_, *momento);
  if (XGetSelectionOwner(d_, clipboard_) != janela_)
    return std::unexpected(std::string("o servidor X não nos deu a área de transferência"));
  objeto_ = std::move(objeto);
  momento_ = *momento;
  caminhos_.reset();
  return {};
}

bool ApartamentoX11::despachar() {
  while (!c_.perdida() && XPending(d_) > 0) {
    XEvent ev;
    XNextEvent(d_, &ev);
    tratar(ev);
  }
  if (c_.perdida()) QOR_LOG_WARN(kAlvo, "conexão com o servidor X perdida; clipboard de arquivo encerrado");
  return !c_.perdida();
}

void ApartamentoX11::esvaziar() {
  objeto_.reset();
  if (c_.perdida()) return;
  if (XGetSelectionOwner(d_, clipboard_) == janela_) XSetSelectionOwner(d_, clipboard_, None, momento_);
  XFlush(d_);
}

void ApartamentoX11::tratar(XEvent& ev) {
  if (ev.type == SelectionRequest) {
    servir(ev.xselectionrequest);
  } else if (ev.type == SelectionClear && ev.xselectionclear.selection == clipboard_ &&
             ev.xselectionclear.time >= momento_) {
    // Another owner, or the host publishing the arrived files itself (an
    // older clear, read after we took the selection again, is stale).
    objeto_.reset();
    caminhos_.reset();
  }
}

std::optional<std::string> ApartamentoX11::lista(Atom alvo) {
  if (!caminhos_) {
    // Held here too: the object must outlive this paste even if it is replaced.
    auto objeto = objeto_;
    auto colagem = colar_arquivos(*objeto);
    if (!colagem) {
      QOR_LOG_WARN(kAlvo, "colagem de arquivos recusada", log::campo("erro", colagem.error()));
      return std::nullopt;
    }
    caminhos_ = std::move(*colagem);
  }
  std::string v;
  if (alvo == lista_uri_) {
    for (const auto& c : *caminhos_) v += session::uri_de_arquivo(c) + "\r\n";
  } else {
    v = "copy";
    for (const auto& c : *caminhos_) v += "\n" + session::uri_de_arquivo(c);
  }
  return v;
}

void ApartamentoX11::servir(const XSelectionRequestEvent& pedido) {
  XSelectionEvent resposta{};
  resposta.type = SelectionNotify;
  resposta.display = pedido.display;
  resposta.requestor = pedido.requestor;
  resposta.selection = pedido.selection;
  resposta.target = pedido.target;
  resposta.time = pedido.time;
  resposta.property = None;
  // Obsolete clients name no property: the target's name serves.
  const Atom propriedade = pedido.property == None ? pedido.target : pedido.property;
  const bool nosso = pedido.selection == clipboard_ && objeto_ &&
                     (pedido.time == CurrentTime || pedido.time >= momento_);
  std::optional<std::string> valor;
  if (nosso && (pedido.target == lista_uri_ || pedido.target == gnome_)) valor = lista(pedido.target);
  // A value larger than one request could carry is refused rather than cut.
  const auto teto = static_cast<std::size_t>(XExtendedMaxRequestSize(d_) ? XExtendedMaxRequestSize(d_)
                                                                         : XMaxRequestSize(d_)) * 4 - 1024;
  if (valor && valor->size() > teto) {
    QOR_LOG_WARN(kAlvo, "lista de arquivos grande demais para a área de transferência",
                 log::campo("bytes", valor->size()));
    valor.reset();
  }
  // The requestor may be gone by now: its errors stay in the trap.
  (void)c_.com_armadilha([&] {
    if (!nosso) return;
    if (pedido.target == targets_) {
      const Atom alvos[] = {targets_, lista_uri_, gnome_};
      XChangeProperty(d_, pedido.requestor, propriedade, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(alvos), 3);
      resposta.property = propriedade;
    } else if (valor) {
      XChangeProperty(d_, pedido.requestor, propriedade, pedido.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(valor->data()), static_cast<int>(valor->size()));
      resposta.property = propriedade;
    }
  });
  (void)c_.com_armadilha([&] {
    XSendEvent(d_, pedido.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&resposta));
  });
}

}  // namespace

AbrirApartamento apartamento_x11(std::string display) {
  return [display = std::move(display)] { return ApartamentoX11::abrir(display); };
}

}  // namespace qor::host

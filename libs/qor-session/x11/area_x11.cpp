/*
 * Implements the clipboard on X11, both reading what other programs offer and serving what this
 * one has copied. One thread runs the X connection; callers queue a function for it, wake it
 * through an eventfd and block until it has answered. Between requests that thread serves other
 * programs' conversions, sends large values in chunks and counts owner changes. The counter and
 * the queue live in `Nucleo`, which outlasts a lost connection, so a later `disponivel` can join
 * the ended thread and open the display again. Conversion between paths and URI lists stands on
 * its own.
 */
#include "qor-session/x11/area_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <variant>

#include "qor-base/log.hpp"
#include "qor-base/thread_nomeada.hpp"
#include "qor-x11/conexao.hpp"

namespace qor::session {

namespace {

constexpr std::string_view kAlvo = "qor_session::clipboard::windows";
// The longest silence accepted from the other side: a selection owner, the X server, or a
// requestor collecting chunks. It is measured per step, not per transfer.
constexpr auto kDonoEmSilencio = std::chrono::seconds(1);
// Values above this go by INCR, in chunks of this size.
constexpr std::size_t kPedaco = 256 * 1024;

// Guards the set of windows. The set is process-wide, so clipboards on different threads may
// register at once.
std::mutex janelas_m;
std::set<unsigned long>& janelas_do_processo() {
  static std::set<unsigned long> j;
  return j;
}
bool eh_janela_do_processo(unsigned long w) {
  std::scoped_lock l(janelas_m);
  return janelas_do_processo().contains(w);
}

std::unexpected<ClipboardError> indisponivel(std::string texto) {
  return std::unexpected(ClipboardError::indisponivel(std::move(texto)));
}

using Relogio = std::chrono::steady_clock;

}  // namespace

// From here on `dono` sees a selection held by this window as the process's own, and the read
// methods of other clipboards report it as having no content.
void registrar_janela_do_processo(unsigned long janela) {
  std::scoped_lock l(janelas_m);
  janelas_do_processo().insert(janela);
}
void remover_janela_do_processo(unsigned long janela) {
  std::scoped_lock l(janelas_m);
  janelas_do_processo().erase(janela);
}

std::string uri_de_arquivo(const std::filesystem::path& caminho) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : caminho.string()) {
    const bool livre = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (livre) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// Reads text/uri-list and also the GNOME form, whose first line, "copy", is skipped because it is
// not a file URI. A line that cannot be decoded is dropped alone; the others are still returned,
// in order.
std::vector<std::filesystem::path> caminhos_da_lista_de_uris(std::string_view lista) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::filesystem::path> caminhos;
  while (!lista.empty()) {
    const auto fim = lista.find('\n');
    std::string_view linha = lista.substr(0, fim);
    // The last line may lack a line end; the rest is then taken whole and the loop ends.
    lista = fim == std::string_view::npos ? std::string_view{} : lista.substr(fim + 1);
    while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\0')) linha.remove_suffix(1);
    if (linha.empty() || linha.front() == '#' || !linha.starts_with("file://")) continue;
    linha.remove_prefix(7);
    // file:///p or file://localhost/p; another host's file is not ours.
    const auto barra = linha.find('/');
    // With no slash there is a host at most, and no path.
    if (barra == std::string_view::npos) continue;
    const auto host = linha.substr(0, barra);
    if (!host.empty() && host != "localhost") continue;
    linha.remove_prefix(barra);
    std::string caminho;
    bool valido = true;
    for (std::size_t i = 0; i < linha.size(); ++i) {
      if (linha[i] != '%') {
        caminho += linha[i];
        continue;
      }
      // Both hex digits must lie inside the line: in "/a%4" the escape is at 2 and its second
      // digit would be at 4, the line's size, so the line is dropped.
      if (i + 2 >= linha.size() + 0 || hex(linha[i + 1]) < 0 || hex(linha[i + 2]) < 0) {
        valido = false;
        break;
      }
      // "%2F" gives 2 * 16 + 15 = 47, a slash.
      const char c = static_cast<char>(hex(linha[i + 1]) * 16 + hex(linha[i + 2]));
      // A path handed to the system ends at its first NUL, so an encoded one would name another
      // file.
      if (c == '\0') {
        valido = false;
        break;
      }
      caminho += c;
      // Steps over the two digits; the loop's own increment passes the percent sign.
      i += 2;
    }
    if (valido) caminhos.emplace_back(std::move(caminho));
  }
  return caminhos;
}

// Everything that touches the display, on the clipboard thread alone.
class Servidor {
 public:
  static std::expected<std::unique_ptr<Servidor>, ClipboardError> abrir(const std::string& display,
                                                                         std::atomic<std::uint32_t>& sequencia,
                                                                         std::function<void()> ao_mudar);
  ~Servidor();

  int fd() const { return ConnectionNumber(d_); }
  bool perdida() const { return c_.perdida(); }
  // Handles every event already read or waiting.
  void tratar_pendentes();
  // Sends that waited too long for their requestor are dropped.
  void expirar_envios();
  bool tem_envios() const { return !envios_.empty(); }

  std::expected<bool, ClipboardError> tem_arquivos();
  std::expected<std::vector<std::filesystem::path>, ClipboardError> ler_caminhos();
  std::expected<std::optional<std::string>, ClipboardError> ler_texto();
  std::expected<void, ClipboardError> possuir(std::variant<std::string, std::vector<std::filesystem::path>> conteudo);

 private:
  Servidor(x11::Conexao c, std::atomic<std::uint32_t>& sequencia, std::function<void()> ao_mudar)
      : c_(std::move(c)), d_(c_.display()), sequencia_(sequencia), ao_mudar_(std::move(ao_mudar)) {}

  struct Possuido {
    std::variant<std::string, std::vector<std::filesystem::path>> conteudo;
    // Server time at which we became owner. It is the TIMESTAMP answer, and requests dated earlier
    // are refused.
    Time momento = CurrentTime;
  };
  // One INCR transfer in progress, identified by its window and property together.
  struct Envio {
    Window destino;
    Atom propriedade;
    Atom tipo;
    std::string dados;
    std::size_t enviado = 0;
    bool terminado = false;  // the closing empty chunk went out
    // Renewed after each chunk, so a long transfer may continue as long as the requestor keeps
    // collecting.
    Relogio::time_point prazo;
  };
  // Separates our own window from others of this process: the first is answered from `possuido_`,
  // the second counts as empty, and only `Outro` is asked through the server.
  enum class Dono { Nenhum, Nos, OutraDoProcesso, Outro };

  Dono dono() const;
  void tratar(XEvent& ev);
  void servir(const XSelectionRequestEvent& pedido);
  std::optional<std::string> valor(Atom alvo) const;
  void continuar_envio(Window destino, Atom propriedade);
  // The event `aceita` picks, while every other event is handled; none at the
  // deadline or on a lost connection.
  std::optional<XEvent> esperar(const std::function<bool(const XEvent&)>& aceita, Relogio::time_point prazo);
  // The selection converted to `alvo`: none when the owner refuses.
  std::expected<std::optional<std::string>, ClipboardError> converter(Atom alvo);
  std::expected<Time, ClipboardError> momento_do_servidor();
  Atom atomo(const char* nome) const { return XInternAtom(d_, nome, False); }

  // Must stay before `d_`: members are initialized in declaration order and `d_` is taken from
  // this connection.
  x11::Conexao c_;
  Display* d_;
  Window janela_ = 0;
  // The extension's first event code, assigned by the server; XFIXES events are recognized by
  // adding their offset to it.
  int base_xfixes_ = 0;
  std::atomic<std::uint32_t>& sequencia_;
  std::function<void()> ao_mudar_;
  std::optional<Possuido> possuido_;
  std::vector<Envio> envios_;
  Atom clipboard_ = 0, targets_ = 0, timestamp_ = 0, incr_ = 0, utf8_ = 0, texto_plano_ = 0, lista_uri_ = 0,
       gnome_ = 0, propriedade_ = 0, marca_de_tempo_ = 0, atom_ = XA_ATOM, string_ = XA_STRING;
};

// Builds a server ready to be handed to the clipboard thread. An early return destroys the
// half-built object, whose destructor copes with a window not yet created.
std::expected<std::unique_ptr<Servidor>, ClipboardError> Servidor::abrir(const std::string& display,
                                                                          std::atomic<std::uint32_t>& sequencia,
                                                                          std::function<void()> ao_mudar) {
  auto c = x11::Conexao::abrir(display);
  if (!c) return indisponivel(c.error().texto());
  std::unique_ptr<Servidor> s(new Servidor(std::move(*c), sequencia, std::move(ao_mudar)));
  Display* d = s->d_;
  int erro = 0;
  if (!XFixesQueryExtension(d, &s->base_xfixes_, &erro)) return indisponivel("o servidor X não tem a extensão XFIXES");
  XSetWindowAttributes atributos{};
  // Both the server-time query and incoming INCR transfers wait for PropertyNotify on our window;
  // without this mask they would time out.
  atributos.event_mask = PropertyChangeMask;
  auto janela = s->c_.com_armadilha([&] {
    // An input-only window that is never mapped: it exists to own the selection and to receive
    // properties.
    return XCreateWindow(d, s->c_.raiz(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask,
                         &atributos);
  });
  if (!janela) return indisponivel(janela.error().texto());
  s->janela_ = *janela;
  registrar_janela_do_processo(s->janela_);
  s->clipboard_ = s->atomo("CLIPBOARD");
  s->targets_ = s->atomo("TARGETS");
  s->timestamp_ = s->atomo("TIMESTAMP");
  s->incr_ = s->atomo("INCR");
  s->utf8_ = s->atomo("UTF8_STRING");
  s->texto_plano_ = s->atomo("text/plain;charset=utf-8");
  s->lista_uri_ = s->atomo("text/uri-list");
  s->gnome_ = s->atomo("x-special/gnome-copied-files");
  s->propriedade_ = s->atomo("QOR_CLIPBOARD");
  s->marca_de_tempo_ = s->atomo("QOR_MOMENTO");
  // Besides a new owner, the loss of the owner's window or connection is reported, so a clipboard
  // that becomes empty also counts as a change.
  XFixesSelectSelectionInput(d, s->janela_, s->clipboard_,
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  if (auto ok = s->c_.sincronizar(); !ok) return indisponivel(ok.error().texto());
  // The clipboard as found is a state of its own, read once.
  if (sequencia.load() == 0) sequencia.store(1);
  return s;
}

Servidor::~Servidor() {
  if (janela_ != 0) {
    // Done even when the connection is lost, because the id could later belong to another
    // program's window. The X calls below need a live connection.
    remover_janela_do_processo(janela_);
    if (!c_.perdida()) {
      XDestroyWindow(d_, janela_);
      XFlush(d_);
    }
  }
}

Servidor::Dono Servidor::dono() const {
  // Asks the server each time, since ownership may have changed in an event not handled yet.
  const Window w = XGetSelectionOwner(d_, clipboard_);
  if (w == None) return Dono::Nenhum;
  if (w == janela_) return Dono::Nos;
  if (eh_janela_do_processo(w)) return Dono::OutraDoProcesso;
  return Dono::Outro;
}

void Servidor::tratar_pendentes() {
  // The connection is checked again before each event, because handling the previous one may have
  // lost it.
  while (!c_.perdida() && XPending(d_) > 0) {
    XEvent ev;
    XNextEvent(d_, &ev);
    tratar(ev);
  }
}

void Servidor::tratar(XEvent& ev) {
  if (ev.type == base_xfixes_ + XFixesSelectionNotify) {
    // After 4294967295 the sum wraps to 0, which is reserved for "not opened", so the count goes
    // on at 1. Our own takeovers are counted too.
    std::uint32_t s = sequencia_.load() + 1;
    if (s == 0) s = 1;
    sequencia_.store(s);
    // The store must come first: the callback wakes waiters, which compare the stored number.
    ao_mudar_();
    return;
  }
  switch (ev.type) {
    case SelectionRequest: servir(ev.xselectionrequest); break;
    case SelectionClear:
      // Another owner took over, so the content is released and later requests for it are refused.
      if (ev.xselectionclear.selection == clipboard_) possuido_.reset();
      break;
    case PropertyNotify:
      // A deletion means the requestor has read the last chunk. Deletions on our own window arrive
      // here too and match no transfer.
      if (ev.xproperty.state == PropertyDelete) continuar_envio(ev.xproperty.window, ev.xproperty.atom);
      break;
    default: break;
  }
}

// The owned content in the form of one target, or none when that target does not fit the kind of
// content; none makes `servir` refuse the request.
std::optional<std::string> Servidor::valor(Atom alvo) const {
  if (!possuido_) return std::nullopt;
  if (const auto* t = std::get_if<std::string>(&possuido_->conteudo)) {
    if (alvo == utf8_ || alvo == texto_plano_) return *t;
    return std::nullopt;
  }
  const auto& caminhos = std::get<std::vector<std::filesystem::path>>(possuido_->conteudo);
  std::string v;
  if (alvo == lista_uri_) {
    for (const auto& c : caminhos) v += uri_de_arquivo(c) + "\r\n";
    return v;
  }
  if (alvo == gnome_) {
    v = "copy";
    for (const auto& c : caminhos) v += "\n" + uri_de_arquivo(c);
    return v;
  }
  return std::nullopt;
}

// Answers a conversion request in two steps: the value goes into a property on the requestor's
// window, then a SelectionNotify says which one. A refusal is answered as well, with property
// None, so the requestor need not wait for a timeout.
void Servidor::servir(const XSelectionRequestEvent& pedido) {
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
  // A request dated before our ownership was meant for the previous owner, so it is refused.
  // CurrentTime carries no date and is accepted.
  const bool nosso = pedido.selection == clipboard_ && possuido_ &&
                     (pedido.time == CurrentTime || pedido.time >= possuido_->momento);
  // The requestor may be gone by now: its errors stay in the trap.
  (void)c_.com_armadilha([&] {
    if (!nosso) return;
    if (pedido.target == targets_) {
      // TARGETS must list exactly what `valor` can deliver for this kind of content; a new format
      // has to be added in both places.
      std::vector<Atom> alvos = {targets_, timestamp_};
      if (std::holds_alternative<std::string>(possuido_->conteudo)) {
        alvos.push_back(utf8_);
        alvos.push_back(texto_plano_);
      } else {
        alvos.push_back(lista_uri_);
        alvos.push_back(gnome_);
      }
      XChangeProperty(d_, pedido.requestor, propriedade, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(alvos.data()), static_cast<int>(alvos.size()));
      resposta.property = propriedade;
    } else if (pedido.target == timestamp_) {
      // For format 32 Xlib reads an array of long, whatever the width of long, so a 32-bit integer
      // here would be read past its end.
      const long momento = static_cast<long>(possuido_->momento);
      XChangeProperty(d_, pedido.requestor, propriedade, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&momento), 1);
      resposta.property = propriedade;
    } else if (auto v = valor(pedido.target)) {
      if (v->size() > kPedaco) {
        // INCR: announce the size, then one chunk each time the requestor
        // deletes the property.
        const long tamanho = static_cast<long>(v->size());
        // Selected before the announcement is written: the requestor's deletion of it is the
        // signal for the first chunk, and without this mask no such event would reach us.
        XSelectInput(d_, pedido.requestor, PropertyChangeMask);
        XChangeProperty(d_, pedido.requestor, propriedade, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&tamanho), 1);
        // A new request on the same window and property replaces an unfinished transfer; otherwise
        // the search in `continuar_envio` would find the old entry and send its data.
        std::erase_if(envios_, [&](const Envio& e) { return e.destino == pedido.requestor && e.propriedade == propriedade; });
        envios_.push_back({pedido.requestor, propriedade, pedido.target, std::move(*v), 0, false,
                           Relogio::now() + kDonoEmSilencio});
      } else {
        XChangeProperty(d_, pedido.requestor, propriedade, pedido.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(v->data()), static_cast<int>(v->size()));
      }
      resposta.property = propriedade;
    }
  });
  (void)c_.com_armadilha([&] {
    // Sent after the property is written, because the requestor reads it as soon as this event
    // arrives.
    XSendEvent(d_, pedido.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&resposta));
  });
}

// Sends one chunk for each deletion of the property. The deletion that follows the empty closing
// chunk only removes the entry.
void Servidor::continuar_envio(Window destino, Atom propriedade) {
  auto it = std::find_if(envios_.begin(), envios_.end(),
                         [&](const Envio& e) { return e.destino == destino && e.propriedade == propriedade; });
  if (it == envios_.end()) return;
  if (it->terminado) {
    envios_.erase(it);
    return;
  }
  // A value of 614400 bytes goes out as 262144, 262144 and 90112, and then as a chunk of 0.
  const std::size_t n = std::min(kPedaco, it->dados.size() - it->enviado);
  auto ok = c_.com_armadilha([&] {
    XChangeProperty(d_, destino, propriedade, it->tipo, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->dados.data() + it->enviado), static_cast<int>(n));
  });
  it->enviado += n;
  it->terminado = n == 0;  // the empty chunk ends the transfer
  it->prazo = Relogio::now() + kDonoEmSilencio;
  // Erased last, because the lines above still use the iterator. A failed write means there is no
  // requestor left to serve.
  if (!ok) envios_.erase(it);
}

// Drops transfers whose requestor stopped collecting, which would otherwise keep their data in
// memory. The thread's loop calls it at each turn.
void Servidor::expirar_envios() {
  const auto agora = Relogio::now();
  std::erase_if(envios_, [&](const Envio& e) { return e.prazo <= agora; });
}

// Events that are not the awaited one go through `tratar`, so other programs are served meanwhile.
// As a result `possuido_`, `envios_` and the sequence can change during the call; callers must not
// keep references to them across it.
std::optional<XEvent> Servidor::esperar(const std::function<bool(const XEvent&)>& aceita, Relogio::time_point prazo) {
  for (;;) {
    while (!c_.perdida() && XPending(d_) > 0) {
      XEvent ev;
      XNextEvent(d_, &ev);
      // The accepted event is returned without being handled by `tratar`.
      if (aceita(ev)) return ev;
      tratar(ev);
    }
    if (c_.perdida()) return std::nullopt;
    // Less than a millisecond left is truncated to 0 and counts as expired.
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - Relogio::now()).count();
    if (resta <= 0) return std::nullopt;
    // Reached only with Xlib's queue empty; polling earlier could sleep while an event already
    // read sits in that queue.
    pollfd p{fd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(resta));
  }
}

std::expected<Time, ClipboardError> Servidor::momento_do_servidor() {
  // A zero-length append to our own property brings back a PropertyNotify
  // carrying the server's time.
  XChangeProperty(d_, janela_, marca_de_tempo_, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XFlush(d_);
  auto ev = esperar(
      [&](const XEvent& e) {
        // The time query has a property of its own, so its events are not mistaken for INCR
        // chunks, which arrive on `propriedade_`.
        return e.type == PropertyNotify && e.xproperty.window == janela_ && e.xproperty.atom == marca_de_tempo_;
      },
      Relogio::now() + kDonoEmSilencio);
  if (!ev) return indisponivel("o servidor X não respondeu");
  return ev->xproperty.time;
}

// Asks the current owner for one format and waits for its answer. There are three outcomes: the
// bytes, none when the owner refuses or sends another type, and an error on silence or a lost
// connection. Callers take none as a reason to try the next format and an error as a reason to
// stop.
std::expected<std::optional<std::string>, ClipboardError> Servidor::converter(Atom alvo) {
  const auto silencio = [] { return indisponivel("o dono da área de transferência não respondeu em 1 s"); };
  // Clears what an earlier conversion may have left, so that it is not read as the answer to this
  // one.
  XDeleteProperty(d_, janela_, propriedade_);
  XConvertSelection(d_, clipboard_, alvo, propriedade_, janela_, CurrentTime);
  XFlush(d_);
  auto ev = esperar(
      [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == janela_ && e.xselection.selection == clipboard_;
      },
      Relogio::now() + kDonoEmSilencio);
  if (!ev) return c_.perdida() ? indisponivel("conexão com o servidor X perdida") : silencio();
  if (ev->xselection.property == None) return std::nullopt;

  // Reads and deletes the property; the deletion asks an INCR owner for more.
  auto ler = [&](Atom& tipo) -> std::expected<std::string, ClipboardError> {
    std::string dados;
    long deslocamento = 0;
    for (;;) {
      Atom t = None;
      int formato = 0;
      unsigned long itens = 0, restantes = 0;
      unsigned char* bytes = nullptr;
      // The length is in four-byte units, so one call returns at most 4 MiB; the loop continues
      // while bytes remain.
      if (XGetWindowProperty(d_, janela_, propriedade_, deslocamento, 1 << 20, False, AnyPropertyType, &t, &formato,
                             &itens, &restantes, &bytes) != Success)
        return indisponivel("falha ao ler a propriedade da seleção");
      // Xlib hands out format 32 items as longs, 8 bytes each on common 64-bit systems. Keeping
      // that width lets `tem_arquivos` read the bytes as an array of Atom.
      const std::size_t largura = formato == 32 ? sizeof(long) : static_cast<std::size_t>(formato / 8);
      if (bytes) {
        dados.append(reinterpret_cast<const char*>(bytes), itens * largura);
        XFree(bytes);
      }
      tipo = t;
      // An absent property also ends here, with type None and no data.
      if (restantes == 0) break;
      deslocamento += static_cast<long>(itens * largura / 4);
    }
    XDeleteProperty(d_, janela_, propriedade_);
    XFlush(d_);
    return dados;
  };
  Atom tipo = None;
  auto primeiro = ler(tipo);
  if (!primeiro) return std::unexpected(primeiro.error());
  // Some owners answer every target with their one value: a value of
  // another type is not the one asked for.
  const Atom esperado = alvo == targets_ ? XA_ATOM : alvo;
  if (tipo != incr_) {
    if (tipo != esperado) return std::nullopt;
    return std::optional<std::string>(std::move(*primeiro));
  }
  // The first read returned only the INCR announcement, and its deletion asked for the first
  // chunk. The announced size is not used: the empty chunk alone marks the end.
  std::string tudo;
  for (;;) {
    auto nova = esperar(
        [&](const XEvent& e) {
          // Only new values count; our own deletions raise the same event with another state. The
          // announcement's new value preceded the SelectionNotify, so the wait above has already
          // passed it by.
          return e.type == PropertyNotify && e.xproperty.window == janela_ && e.xproperty.atom == propriedade_ &&
                 e.xproperty.state == PropertyNewValue;
        },
        Relogio::now() + kDonoEmSilencio);
    if (!nova) return c_.perdida() ? indisponivel("conexão com o servidor X perdida") : silencio();
    auto pedaco = ler(tipo);
    if (!pedaco) return std::unexpected(pedaco.error());
    if (pedaco->empty()) {
      // The type is judged once, on the closing chunk; one with no type left is accepted.
      if (tipo != esperado && tipo != None) return std::nullopt;
      return std::optional<std::string>(std::move(tudo));
    }
    tudo += *pedaco;
  }
}

// Learns from the owner's target list whether files are offered, without transferring them.
std::expected<bool, ClipboardError> Servidor::tem_arquivos() {
  switch (dono()) {
    case Dono::Nenhum:
    case Dono::OutraDoProcesso: return false;
    // Our own content is read from memory; no conversion through the server is needed.
    case Dono::Nos: return possuido_ && !std::holds_alternative<std::string>(possuido_->conteudo);
    case Dono::Outro: break;
  }
  auto alvos = converter(targets_);
  if (!alvos) return std::unexpected(alvos.error());
  if (!*alvos) return false;
  const auto* atomos = reinterpret_cast<const Atom*>((*alvos)->data());
  const std::size_t n = (*alvos)->size() / sizeof(Atom);
  // Either form is enough, because `ler_caminhos` tries both.
  return std::any_of(atomos, atomos + n, [&](Atom a) { return a == lista_uri_ || a == gnome_; });
}

std::expected<std::vector<std::filesystem::path>, ClipboardError> Servidor::ler_caminhos() {
  switch (dono()) {
    case Dono::Nenhum:
    case Dono::OutraDoProcesso: return std::vector<std::filesystem::path>{};
    case Dono::Nos:
      if (possuido_ && !std::holds_alternative<std::string>(possuido_->conteudo))
        return std::get<std::vector<std::filesystem::path>>(possuido_->conteudo);
      return std::vector<std::filesystem::path>{};
    case Dono::Outro: break;
  }
  // The plain URI list is preferred. The first form the owner delivers settles the answer, even if
  // no path in it could be decoded.
  for (Atom alvo : {lista_uri_, gnome_}) {
    auto v = converter(alvo);
    if (!v) return std::unexpected(v.error());
    if (*v) return caminhos_da_lista_de_uris(**v);
  }
  return std::vector<std::filesystem::path>{};
}

std::expected<std::optional<std::string>, ClipboardError> Servidor::ler_texto() {
  switch (dono()) {
    case Dono::Nenhum:
    case Dono::OutraDoProcesso: return std::nullopt;
    case Dono::Nos:
      if (possuido_ && std::holds_alternative<std::string>(possuido_->conteudo))
        return std::get<std::string>(possuido_->conteudo);
      return std::nullopt;
    case Dono::Outro: break;
  }
  // From the UTF-8 forms to the Latin-1 one, so characters outside Latin-1 are not lost when the
  // owner can offer better.
  for (Atom alvo : {utf8_, texto_plano_, string_}) {
    auto v = converter(alvo);
    if (!v) return std::unexpected(v.error());
    if (!*v) continue;
    std::string texto = std::move(**v);
    // Some owners send the C string's terminator with the text; everything from the first NUL on
    // is cut.
    if (const auto zero = texto.find('\0'); zero != std::string::npos) texto.resize(zero);
    if (alvo == string_) {
      // STRING is Latin-1.
      std::string utf8;
      for (unsigned char c : texto) {
        if (c < 0x80) {
          utf8 += static_cast<char>(c);
        } else {
          // Latin-1 codes equal the Unicode ones, so two bytes are enough: E7 (ç) becomes C3 A7.
          utf8 += static_cast<char>(0xC0 | (c >> 6));
          utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
      texto = std::move(utf8);
    }
    return texto;
  }
  return std::nullopt;
}

// Takes the clipboard with new content, replacing what we owned before. If the server's time
// cannot be read, the earlier content stays in place.
std::expected<void, ClipboardError> Servidor::possuir(
    std::variant<std::string, std::vector<std::filesystem::path>> conteudo) {
  auto momento = momento_do_servidor();
  if (!momento) return std::unexpected(momento.error());
  // Stored only after the wait for the time: a SelectionClear handled during that wait resets
  // `possuido_` and would otherwise erase the new content.
  possuido_ = Possuido{std::move(conteudo), *momento};
  XSetSelectionOwner(d_, clipboard_, janela_, *momento);
  // XSetSelectionOwner reports no result, and the server ignores a request older than the last
  // owner change, so ownership has to be asked back.
  if (XGetSelectionOwner(d_, clipboard_) != janela_) {
    possuido_.reset();
    return indisponivel("o servidor X não nos deu a área de transferência");
  }
  return {};
}

// What the calling threads share with the clipboard thread.
struct AreaX11::Nucleo {
  std::mutex m;
  std::condition_variable mudou;
  // Each entry is called once, with the server or with null when the connection is gone, and must
  // complete its caller's promise in both cases.
  std::deque<std::function<void(Servidor*)>> pedidos;
  bool parar = false;
  int acordar = -1;  // eventfd: a request is waiting
  // Written by the clipboard thread and read by callers without the mutex; 0 until a display has
  // been opened.
  std::atomic<std::uint32_t> sequencia{0};
  bool servindo = false;  // under m
  ClipboardError erro = ClipboardError::indisponivel("display ainda não aberto");  // under m
  ThreadNomeada thread;

  template <class R>
  R executar(std::function<R(Servidor&)> f) {
    // std::function must be copyable and a promise is not, so the promise is held through a shared
    // pointer.
    auto promessa = std::make_shared<std::promise<R>>();
    auto futuro = promessa->get_future();
    {
      std::scoped_lock l(m);
      // Only while the thread serves: it answers every request it took.
      if (!servindo) return std::unexpected(erro);
      pedidos.push_back([promessa, f = std::move(f)](Servidor* s) {
        if (!s) promessa->set_value(std::unexpected(ClipboardError::indisponivel("conexão com o servidor X perdida")));
        else promessa->set_value(f(*s));
      });
    }
    const std::uint64_t um = 1;
    (void)!::write(acordar, &um, sizeof um);
    // Blocks until the clipboard thread answers, so calling this from that thread would wait
    // forever.
    return futuro.get();
  }

  void corpo(std::unique_ptr<Servidor> s);
};

// The clipboard thread's loop: answer requests, handle events, drop stalled transfers, then sleep.
// It owns the server, whose window and connection therefore end on this thread when the loop
// returns.
void AreaX11::Nucleo::corpo(std::unique_ptr<Servidor> s) {
  for (;;) {
    std::deque<std::function<void(Servidor*)>> agora;
    {
      std::scoped_lock l(m);
      if (parar || s->perdida()) {
        if (s->perdida()) {
          QOR_LOG_WARN(kAlvo, "clipboard local: conexão com o servidor X perdida");
          erro = ClipboardError::indisponivel("conexão com o servidor X perdida");
        }
        servindo = false;
        // Requests still waiting are answered with null; otherwise their callers would stay
        // blocked on their futures.
        agora.swap(pedidos);
        for (auto& p : agora) p(nullptr);
        mudou.notify_all();
        return;
      }
      agora.swap(pedidos);
    }
    // Runs without the mutex: a request may handle events, and an owner change calls back into
    // code that locks it.
    for (auto& p : agora) p(s->perdida() ? nullptr : s.get());
    // Comes after the requests and before the poll, because they may leave events in Xlib's queue,
    // which the descriptor no longer signals.
    s->tratar_pendentes();
    s->expirar_envios();
    // With transfers open the sleep is capped at 200 ms so that their deadlines are noticed;
    // otherwise it lasts until an event or a request.
    pollfd p[2] = {{s->fd(), POLLIN, 0}, {acordar, POLLIN, 0}};
    ::poll(p, 2, s->tem_envios() ? 200 : -1);
    if (p[1].revents & POLLIN) {
      // Reading resets the eventfd to 0; without it the next poll would return at once. The queue
      // is taken after this read, so a request that arrives meanwhile is not missed.
      std::uint64_t n = 0;
      (void)!::read(acordar, &n, sizeof n);
    }
  }
}

AreaX11::AreaX11(std::string display) : display_(std::move(display)), n_(std::make_shared<Nucleo>()) {
  // Created once and kept across reconnections. The first opening may fail without harm to the
  // object: the error is stored, and `disponivel` can be called again.
  n_->acordar = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  (void)disponivel();
}

AreaX11::~AreaX11() {
  {
    std::scoped_lock l(n_->m);
    // Set under the lock and followed by a wake-up, because the thread may be asleep in poll with
    // no timeout.
    n_->parar = true;
  }
  const std::uint64_t um = 1;
  (void)!::write(n_->acordar, &um, sizeof um);
  // The join comes before the eventfd is closed, since the thread polls it until it ends, and
  // before `Nucleo`, which it uses by raw pointer, can go.
  if (auto falha = n_->thread.juntar()) QOR_LOG_WARN(kAlvo, "clipboard local: a thread falhou", log::campo("erro", *falha));
  ::close(n_->acordar);
}

// Returns at once while the thread serves; otherwise tries to open the display again, which makes
// it the way back after a lost connection.
std::expected<void, ClipboardError> AreaX11::disponivel() {
  {
    std::scoped_lock l(n_->m);
    if (n_->servindo) return {};
  }
  if (n_->thread.ativa()) {
    // A thread that has stopped serving has left its loop or is about to, so this join is short.
    // It must be done before another thread takes its place.
    if (auto falha = n_->thread.juntar()) QOR_LOG_WARN(kAlvo, "clipboard local: a thread falhou", log::campo("erro", *falha));
  }
  Nucleo* n = n_.get();
  auto s = Servidor::abrir(display_, n->sequencia, [n] {
    // Taking the mutex, although nothing is changed under it, keeps the notification from falling
    // between a waiter's check of the sequence and its sleep.
    std::scoped_lock l(n->m);
    n->mudou.notify_all();
  });
  // Held until the thread is stored, so the new loop, which locks first, cannot start its work
  // before the state is complete.
  std::scoped_lock l(n_->m);
  if (!s) {
    n_->erro = s.error();
    return std::unexpected(s.error());
  }
  n_->parar = false;
  n_->servindo = true;
  // The server moves into the thread; from here on callers reach it only through `executar`.
  auto t = ThreadNomeada::iniciar("qor-clipboard", [n, s = std::move(*s)]() mutable { n->corpo(std::move(s)); });
  if (!t) {
    n_->servindo = false;
    n_->erro = ClipboardError::indisponivel(t.error());
    return std::unexpected(n_->erro);
  }
  n_->thread = std::move(*t);
  return {};
}

// None before the first successful opening. A lost connection does not bring it back to none.
std::optional<std::uint32_t> AreaX11::sequencia() {
  const auto s = n_->sequencia.load();
  if (s == 0) return std::nullopt;
  return s;
}

// Waits for any difference from `antes`, not for a larger number, so the wrap from the highest
// value to 1 is noticed too. Returning `antes` itself means the time ran out.
std::optional<std::uint32_t> AreaX11::esperar_sequencia_alem(std::optional<std::uint32_t> antes,
                                                             std::chrono::milliseconds prazo) {
  std::unique_lock l(n_->m);
  n_->mudou.wait_for(l, prazo, [&] { return sequencia() != antes; });
  return sequencia();
}

std::expected<bool, ClipboardError> AreaX11::tem_arquivos() {
  return n_->executar<std::expected<bool, ClipboardError>>([](Servidor& s) { return s.tem_arquivos(); });
}

std::expected<std::vector<std::filesystem::path>, ClipboardError> AreaX11::ler_caminhos() {
  return n_->executar<std::expected<std::vector<std::filesystem::path>, ClipboardError>>(
      [](Servidor& s) { return s.ler_caminhos(); });
}

std::expected<std::optional<std::string>, ClipboardError> AreaX11::ler_texto() {
  return n_->executar<std::expected<std::optional<std::string>, ClipboardError>>(
      [](Servidor& s) { return s.ler_texto(); });
}

std::expected<void, ClipboardError> AreaX11::escrever_texto(const std::string& texto) {
  // Capturing the argument by reference is sound because `executar` returns only after the
  // function has run or has been refused.
  return n_->executar<std::expected<void, ClipboardError>>([&](Servidor& s) { return s.possuir(texto); });
}

std::expected<void, ClipboardError> AreaX11::escrever_caminhos(const std::vector<std::filesystem::path>& caminhos) {
  return n_->executar<std::expected<void, ClipboardError>>([&](Servidor& s) { return s.possuir(caminhos); });
}

}  // namespace qor::session

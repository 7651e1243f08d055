#include "qor-input/x11/injetor_x11.hpp"

#include <signal.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "qor-base/erro.hpp"
#include "qor-input/x11/teclas_x11.hpp"

namespace qor::input {

namespace {

// Spare keycodes kept for text whose characters no key carries.
constexpr std::size_t kLivresParaTexto = 4;
// One wheel record never holds the input thread for long.
constexpr std::int32_t kCliquesPorRegistro = 100;

constexpr const char* kConexaoPerdida = "EPIPE(32)";
constexpr const char* kSemConexao = "ENOTCONN(107)";

// Writing to a server that went away raises SIGPIPE, which would end the
// process; while it lives the signal is held back on this thread, and one it
// caused is taken out before the mask is restored.
class SemSigpipe {
 public:
  SemSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &anterior_);
    sigset_t pendentes;
    sigpending(&pendentes);
    ja_pendente_ = sigismember(&pendentes, SIGPIPE) == 1;
  }
  ~SemSigpipe() {
    if (!ja_pendente_) {
      sigset_t pendentes;
      sigpending(&pendentes);
      if (sigismember(&pendentes, SIGPIPE) == 1) {
        timespec zero{};
        sigtimedwait(&pipe_, nullptr, &zero);
      }
    }
    pthread_sigmask(SIG_SETMASK, &anterior_, nullptr);
  }
  SemSigpipe(const SemSigpipe&) = delete;
  SemSigpipe& operator=(const SemSigpipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t anterior_;
  bool ja_pendente_ = false;
};

std::string nome_do_erro_x(const x11::ErroX11& e) {
  static constexpr const char* kNomes[] = {
      "Success",   "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",    "BadCursor",      "BadFont",
      "BadMatch",  "BadDrawable", "BadAccess", "BadAlloc", "BadColor", "BadGC", "BadIDChoice", "BadName",
      "BadLength", "BadImplementation"};
  if (e.eh<x11::erro::ConexaoPerdida>()) return kConexaoPerdida;
  if (auto* p = e.como<x11::erro::Protocolo>()) {
    if (p->codigo < std::size(kNomes)) return fmt::format("{}({})", kNomes[p->codigo], p->codigo);
    return fmt::format("XError({})", p->codigo);
  }
  return e.texto();
}

// The keysym X gives a Unicode character.
KeySym keysym_do_caractere(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return 0x01000000 + c;
}

bool eh_controle(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

// What the server's keyboard looks like to this connection.
struct InjetorX11::Teclado {
  std::array<KeyCode, 105> keycodes{};
  struct Posicao {
    KeyCode keycode = 0;
    bool shift = false;
  };
  std::map<KeySym, Posicao> por_keysym;
  std::vector<KeyCode> livres;
  std::vector<KeySym> keysym_do_livre;
  std::size_t proximo_livre = 0;
  // Where each character now down was pressed, for its release.
  std::map<char32_t, Posicao> descidos;

  void carregar(Display* d) {
    TeclasDosKeycodes teclas = teclas_dos_keycodes(d);
    for (std::size_t kc = 0; kc < teclas.size(); ++kc) {
      const auto& k = teclas[kc];
      if (k && keycodes[static_cast<std::size_t>(*k)] == 0)
        keycodes[static_cast<std::size_t>(*k)] = static_cast<KeyCode>(kc);
    }
    int min = 0, max = 0, por = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &por);
    if (!syms) return;
    auto nossa = [&](int kc) { return std::find(keycodes.begin(), keycodes.end(), kc) != keycodes.end(); };
    for (int nivel = 0; nivel < std::min(por, 2); ++nivel)
      for (int kc = min; kc <= max; ++kc) {
        KeySym s = syms[(kc - min) * por + nivel];
        if (s != NoSymbol) por_keysym.try_emplace(s, Posicao{static_cast<KeyCode>(kc), nivel == 1});
      }
    for (int kc = max; kc >= min && livres.size() < kLivresParaTexto; --kc) {
      bool vazio = std::all_of(syms + (kc - min) * por, syms + (kc - min + 1) * por, [](KeySym s) { return s == NoSymbol; });
      if (vazio && !nossa(kc)) livres.push_back(static_cast<KeyCode>(kc));
    }
    keysym_do_livre.assign(livres.size(), NoSymbol);
    XFree(syms);
  }
};

InjetorX11::InjetorX11(std::string display) : display_(std::move(display)) {}
InjetorX11::~InjetorX11() {
  SemSigpipe guarda;
  conexao_.reset();
}

std::expected<std::unique_ptr<InjetorX11>, ErroEntrada> InjetorX11::abrir(std::string display) {
  std::unique_ptr<InjetorX11> i(new InjetorX11(std::move(display)));
  QOR_TRY(i->conectar());
  return i;
}

std::expected<void, ErroEntrada> InjetorX11::conectar() {
  SemSigpipe guarda;
  auto c = x11::Conexao::abrir(display_);
  if (!c) return std::unexpected(erro::ServidorGrafico{*nome_do_desktop_de_entrada()});
  Display* d = c->display();
  int ev = 0, er = 0, maior = 0, menor = 0;
  if (!XTestQueryExtension(d, &ev, &er, &maior, &menor)) return std::unexpected(erro::Extensao{"XTEST"});
  evento_randr_ = -1;
  if (XRRQueryExtension(d, &ev, &er)) {
    evento_randr_ = ev;
    XRRSelectInput(d, c->raiz(), RRScreenChangeNotifyMask);
  }
  auto teclado = std::make_unique<Teclado>();
  teclado->carregar(d);
  tela_ = {0, 0, DisplayWidth(d, c->tela()), DisplayHeight(d, c->tela())};
  XFlush(d);
  if (c->perdida()) return std::unexpected(erro::ServidorGrafico{*nome_do_desktop_de_entrada()});
  conexao_ = std::move(*c);
  teclado_ = std::move(teclado);
  alto_descendo_ = alto_subindo_ = 0;
  ultimo_foi_cr_ = false;
  return {};
}

TelaVirtual InjetorX11::tela_virtual() {
  if (!conexao_ || conexao_->perdida()) return tela_;
  SemSigpipe guarda;
  Display* d = conexao_->display();
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (evento_randr_ >= 0 && e.type == evento_randr_ + RRScreenChangeNotify) XRRUpdateConfiguration(&e);
  }
  if (!conexao_->perdida()) tela_ = {0, 0, DisplayWidth(d, conexao_->tela()), DisplayHeight(d, conexao_->tela())};
  return tela_;
}

std::expected<void, std::string> InjetorX11::anexar() {
  if (conexao_ && !conexao_->perdida()) return {};
  {
    SemSigpipe guarda;
    conexao_.reset();
    teclado_.reset();
  }
  auto r = conectar();
  if (!r) return std::unexpected(r.error().texto());
  return {};
}

Entrega InjetorX11::enviar(std::span<const Registro> registros) {
  if (!conexao_) return {0, kSemConexao};
  if (conexao_->perdida()) return {0, kConexaoPerdida};
  SemSigpipe guarda;
  Entrega entrega;
  for (const auto& r : registros) {
    auto feito = std::visit([&](const auto& x) { return tocar(x); }, r);
    if (!feito) {
      entrega.erro = feito.error();
      break;
    }
    ++entrega.aceitos;
  }
  XFlush(conexao_->display());
  // What reached a server that went away cannot be told: none of it did.
  if (conexao_->perdida()) return {0, kConexaoPerdida};
  return entrega;
}

std::expected<void, std::string> InjetorX11::tocar(const RegistroDeMouse& r) {
  Display* d = conexao_->display();
  auto f = r.dwFlags;
  if (f & flags::kAbsoluto) {
    XTestFakeMotionEvent(d, conexao_->tela(), pixel_da_posicao(r.dx, tela_.x, tela_.largura),
                         pixel_da_posicao(r.dy, tela_.y, tela_.altura), CurrentTime);
  } else if (f & flags::kMover) {
    XTestFakeRelativeMotionEvent(d, r.dx, r.dy, CurrentTime);
  }
  struct Botao {
    std::uint32_t desce, sobe;
    unsigned numero;
  };
  for (auto [desce, sobe, numero] : {Botao{flags::kEsquerdoDesce, flags::kEsquerdoSobe, 1},
                                     {flags::kMeioDesce, flags::kMeioSobe, 2},
                                     {flags::kDireitoDesce, flags::kDireitoSobe, 3}}) {
    if (f & desce) XTestFakeButtonEvent(d, numero, True, CurrentTime);
    if (f & sobe) XTestFakeButtonEvent(d, numero, False, CurrentTime);
  }
  if (f & (flags::kLateralDesce | flags::kLateralSobe)) {
    unsigned numero = r.mouseData == kLateral1 ? 8 : r.mouseData == kLateral2 ? 9 : 0;
    if (numero == 0) return std::unexpected(fmt::format("botão lateral desconhecido ({})", r.mouseData));
    XTestFakeButtonEvent(d, numero, (f & flags::kLateralDesce) ? True : False, CurrentTime);
  }
  if (f & flags::kRoda) clicar(r.mouseData > 0 ? 4 : 5, r.mouseData);
  if (f & flags::kRodaHorizontal) clicar(r.mouseData > 0 ? 7 : 6, r.mouseData);
  return {};
}

void InjetorX11::clicar(unsigned botao, std::int32_t dados) {
  if (dados == 0) return;
  std::int64_t passos = std::abs(std::int64_t{dados}) / kPassoDaRoda;
  auto n = std::clamp<std::int64_t>(passos, 1, kCliquesPorRegistro);
  for (std::int64_t i = 0; i < n; ++i) {
    XTestFakeButtonEvent(conexao_->display(), botao, True, CurrentTime);
    XTestFakeButtonEvent(conexao_->display(), botao, False, CurrentTime);
  }
}

std::expected<void, std::string> InjetorX11::tocar(const RegistroDeTeclado& r) {
  bool desce = !(r.dwFlags & flags::kTeclaSobe);
  if (r.dwFlags & flags::kTeclaUnicode) {
    auto& alto = desce ? alto_descendo_ : alto_subindo_;
    std::uint16_t u = r.wScan;
    if (u >= 0xD800 && u <= 0xDBFF) {
      alto = u;
      return {};
    }
    char32_t c = u;
    if (u >= 0xDC00 && u <= 0xDFFF) {
      c = alto ? 0x10000 + ((char32_t{alto} - 0xD800) << 10) + (u - 0xDC00) : U'\uFFFD';
    } else if (alto) {
      c = U'\uFFFD';  // a high surrogate without its pair
    }
    alto = 0;
    return caractere(c, desce);
  }
  auto k = tecla_do_scancode(r.wScan, r.dwFlags & flags::kTeclaEstendida);
  if (!k) return std::unexpected(fmt::format("código de tecla sem tecla (0x{:02x})", r.wScan));
  KeyCode kc = teclado_->keycodes[static_cast<std::size_t>(*k)];
  if (kc == 0) return std::unexpected(fmt::format("{} sem keycode neste servidor", nome_para_log(*k)));
  XTestFakeKeyEvent(conexao_->display(), kc, desce ? True : False, CurrentTime);
  return {};
}

std::expected<void, std::string> InjetorX11::caractere(char32_t c, bool desce) {
  Display* d = conexao_->display();
  auto& t = *teclado_;
  if (!desce) {
    auto it = t.descidos.find(c);
    if (it == t.descidos.end()) return {};  // skipped on the way down
    XTestFakeKeyEvent(d, it->second.keycode, False, CurrentTime);
    if (it->second.shift) XTestFakeKeyEvent(d, t.keycodes[static_cast<std::size_t>(Key::ShiftLeft)], False, CurrentTime);
    t.descidos.erase(it);
    return {};
  }
  bool lf_de_crlf = c == U'\n' && ultimo_foi_cr_;
  ultimo_foi_cr_ = c == U'\r';
  if (lf_de_crlf) return {};
  Teclado::Posicao p;
  if (c == U'\r' || c == U'\n' || c == U'\t') {
    p.keycode = t.keycodes[static_cast<std::size_t>(c == U'\t' ? Key::Tab : Key::Enter)];
  } else if (eh_controle(c)) {
    return {};
  } else {
    KeySym s = keysym_do_caractere(c);
    if (auto it = t.por_keysym.find(s); it != t.por_keysym.end()) {
      p = it->second;
    } else {
      if (t.livres.empty()) return std::unexpected(std::string("nenhum keycode livre para digitar o texto"));
      std::size_t i = t.proximo_livre++ % t.livres.size();
      KeyCode kc = t.livres[i];
      KeySym par[2] = {s, s};
      auto feito = conexao_->com_armadilha([&] { XChangeKeyboardMapping(d, kc, 2, par, 1); });
      if (!feito) return std::unexpected(nome_do_erro_x(feito.error()));
      if (t.keysym_do_livre[i] != NoSymbol) t.por_keysym.erase(t.keysym_do_livre[i]);
      t.keysym_do_livre[i] = s;
      p = {kc, false};
      t.por_keysym[s] = p;
    }
  }
  if (p.keycode == 0) return std::unexpected(std::string("tecla sem keycode neste servidor"));
  KeyCode shift = t.keycodes[static_cast<std::size_t>(Key::ShiftLeft)];
  if (p.shift && shift == 0) return std::unexpected(std::string("Shift sem keycode neste servidor"));
  if (p.shift) XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, p.keycode, True, CurrentTime);
  t.descidos[c] = p;
  return {};
}

bool InjetorX11::tecla_disponivel(Key k) {
  return !teclado_ || teclado_->keycodes[static_cast<std::size_t>(k)] != 0;
}

std::optional<std::string> InjetorX11::nome_do_desktop_da_thread() {
  if (!conexao_) return std::nullopt;
  return std::string(DisplayString(conexao_->display()));
}

std::optional<std::string> InjetorX11::nome_do_desktop_de_entrada() {
  if (!display_.empty()) return display_;
  const char* e = std::getenv("DISPLAY");
  return std::string(e ? e : "");
}

bool InjetorX11::digita_texto() { return teclado_ && !teclado_->livres.empty(); }

ResultadoDeEntrada InjetorX11::concluir() {
  if (!conexao_) return std::unexpected(erro::ServidorGrafico{*nome_do_desktop_de_entrada()});
  SemSigpipe guarda;
  XFlush(conexao_->display());
  if (conexao_->perdida()) return std::unexpected(erro::ServidorGrafico{*nome_do_desktop_de_entrada()});
  return {};
}

}  // namespace qor::input

#include "qor-x11/conexao.hpp"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "qor-base/log.hpp"

namespace qor::x11 {

namespace {

constexpr std::string_view kAlvo = "qor_x11";

thread_local Armadilha* armadilha_atual = nullptr;

// Xlib calls this before the exit handler; the exit handler knows which
// connection it was, so the work happens there.
int tratar_erro_de_io(Display*) { return 0; }

}  // namespace

struct Conexao::Estado {
  Display* display = nullptr;
  std::string nome;
  // Set from the exit handler, which runs on the owning thread inside an Xlib
  // call; atomic so a supervisor may read it from elsewhere.
  std::atomic<bool> perdida = false;

  ~Estado() {
    if (display) XCloseDisplay(display);
  }
};

// Returning, instead of exiting, is what XSetIOErrorExitHandler allows: Xlib
// leaves the connection marked as failed and its later calls return at once.
void Conexao::marcar_perdida(Display*, void* dados) {
  auto* estado = static_cast<Estado*>(dados);
  if (!estado->perdida.exchange(true))
    QOR_LOG_WARN(kAlvo, "conexão com o servidor X perdida", log::campo("display", estado->nome));
}

struct Tratadores {
  static int protocolo(Display* display, XErrorEvent* ev);
};

int Tratadores::protocolo(Display* display, XErrorEvent* ev) {
  erro::Protocolo e{.codigo = ev->error_code,
                    .requisicao = ev->request_code,
                    .menor = ev->minor_code,
                    .recurso = ev->resourceid,
                    .texto = {}};
  char texto[256] = {};
  XGetErrorText(display, ev->error_code, texto, sizeof texto);
  e.texto = texto;
  for (Armadilha* a = armadilha_atual; a; a = a->anterior_) {
    if (a->display_ != display) continue;
    if (!a->erro_) a->erro_ = std::move(e);
    return 0;
  }
  QOR_LOG_WARN(kAlvo, "erro do X11 fora de uma armadilha", log::campo("erro", ErroX11(std::move(e))));
  return 0;
}

void iniciar() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    XInitThreads();
    XSetErrorHandler(Tratadores::protocolo);
    XSetIOErrorHandler(tratar_erro_de_io);
  });
}

Armadilha::Armadilha(Display* display) : display_(display), anterior_(armadilha_atual) { armadilha_atual = this; }

Armadilha::~Armadilha() { armadilha_atual = anterior_; }

std::optional<erro::Protocolo> Armadilha::tomar() { return std::exchange(erro_, std::nullopt); }

std::expected<Conexao, ErroX11> Conexao::abrir(std::string_view display) {
  iniciar();
  auto estado = std::make_unique<Estado>();
  estado->nome = std::string(display);
  estado->display = XOpenDisplay(display.empty() ? nullptr : estado->nome.c_str());
  if (!estado->display) {
    const char* ambiente = std::getenv("DISPLAY");
    return std::unexpected(erro::NaoAbriu{display.empty() ? std::string(ambiente ? ambiente : "") : estado->nome});
  }
  XSetIOErrorExitHandler(estado->display, marcar_perdida, estado.get());
  // Xlib reads its database of error texts the first time one is asked for,
  // and two threads asking at once each read one and leak the one dropped.
  // Read it here, once, before any connection can meet an error.
  static std::once_flag textos_de_erro;
  std::call_once(textos_de_erro, [d = estado->display] {
    char texto[64];
    XGetErrorText(d, BadWindow, texto, sizeof texto);
  });
  return Conexao(std::move(estado));
}

Conexao::Conexao(std::unique_ptr<Estado> e) : e_(std::move(e)) {}
Conexao::Conexao(Conexao&&) noexcept = default;
Conexao& Conexao::operator=(Conexao&&) noexcept = default;

Conexao::~Conexao() = default;

Display* Conexao::display() const { return e_->display; }
Id Conexao::raiz() const { return DefaultRootWindow(e_->display); }
int Conexao::tela() const { return DefaultScreen(e_->display); }
const std::string& Conexao::nome() const { return e_->nome; }
bool Conexao::perdida() const { return e_->perdida.load(); }

std::expected<void, ErroX11> fechar_armadilha(Conexao& conexao, Armadilha& armadilha) {
  XSync(conexao.display(), False);
  if (conexao.perdida()) return std::unexpected(erro::ConexaoPerdida{});
  if (auto e = armadilha.tomar()) return std::unexpected(std::move(*e));
  return {};
}

std::expected<void, ErroX11> Conexao::sincronizar() {
  return com_armadilha([] {});
}

}  // namespace qor::x11

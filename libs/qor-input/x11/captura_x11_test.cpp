#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <vector>
#include <optional>
#include <string>
#include <thread>

#include "qor-input/captura/captura_de_teclado.hpp"
#include "qor-input/captura/estado.hpp"
#include "qor-input/x11/teclas_x11.hpp"
#include "qor-x11/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::input {
namespace {

using namespace std::chrono_literals;
using E = proto::InputEvent;
using proto::Key;
using x11::teste::Xvfb;

// Generous: the machine may be loaded.
constexpr auto kPrazo = 20s;

// For state another thread changes without an event this thread could wait
// on (the grab): looked at again until the deadline.
template <class P>
bool esperar_que(P&& p) {
  auto fim = std::chrono::steady_clock::now() + kPrazo;
  while (!p()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::yield();
  }
  return true;
}

std::optional<E> receber(Receptor<E>& rx) { return rx.receber_bloqueando_ate(std::chrono::steady_clock::now() + kPrazo); }

E tecla(Key k, bool desce) { return E{E::Key{k, desce}}; }

bool agarrado(int n) {
  return esperar_que([&] { return estado_da_captura().teclado_agarrado.load() == n; });
}

// Nothing more came and every sender is gone.
void esperar_fim(Receptor<E>& rx) {
  auto r = rx.receber_sem_esperar();
  ASSERT_FALSE(r.has_value()) << "chegou mais um evento";
  EXPECT_EQ(r.error(), SemMensagem::Encerrado);
}

// A plain client of the display: a window that takes the keyboard focus and
// reads the keys that reach it, of this process or (by its _NET_WM_PID) of
// another.
class Cliente {
 public:
  Cliente(const std::string& display, std::optional<unsigned long> pid) {
    auto c = x11::Conexao::abrir(display);
    if (!c) return;
    conexao_.emplace(std::move(*c));
    Display* d = conexao_->display();
    XSetWindowAttributes a{};
    a.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask;
    janela_ = XCreateWindow(d, conexao_->raiz(), 0, 0, 400, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWEventMask, &a);
    if (pid) {
      Atom atomo = XInternAtom(d, "_NET_WM_PID", False);
      unsigned long v = *pid;
      XChangeProperty(d, janela_, atomo, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&v), 1);
    }
    XMapWindow(d, janela_);
    pronto_ = esperar([](const XEvent& e) { return e.type == MapNotify; }).has_value() && focar();
  }
  bool pronto() const { return pronto_; }

  bool focar() {
    XSetInputFocus(conexao_->display(), janela_, RevertToParent, CurrentTime);
    return conexao_->sincronizar().has_value();
  }

  std::optional<XKeyEvent> proxima_tecla() {
    auto e = esperar([](const XEvent& e) { return e.type == KeyPress || e.type == KeyRelease; });
    if (!e) return std::nullopt;
    return e->xkey;
  }

  KeyCode keycode(KeySym s) { return XKeysymToKeycode(conexao_->display(), s); }
  Display* d() { return conexao_->display(); }

 private:
  std::optional<XEvent> esperar(bool (*quer)(const XEvent&)) {
    Display* d = conexao_->display();
    auto fim = std::chrono::steady_clock::now() + kPrazo;
    for (;;) {
      while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (quer(e)) return e;
      }
      auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
      if (falta <= 0ms) return std::nullopt;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, static_cast<int>(falta.count()));
    }
  }

  std::optional<x11::Conexao> conexao_;
  Window janela_ = 0;
  bool pronto_ = false;
};

// A window of this process, made by the window toolkit the screens use.
class JanelaGlfw {
 public:
  JanelaGlfw() {
    if (!glfwInit()) return;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    janela_ = glfwCreateWindow(400, 300, "qor", nullptr, nullptr);
  }
  ~JanelaGlfw() {
    if (janela_) glfwDestroyWindow(janela_);
    glfwTerminate();
  }
  // Until the focus is there: without a window manager the toolkit focuses
  // only a window already viewable.
  bool focar() {
    if (!janela_) return false;
    auto fim = std::chrono::steady_clock::now() + kPrazo;
    while (!janela_ativa_eh_nossa()) {
      if (std::chrono::steady_clock::now() > fim) return false;
      glfwFocusWindow(janela_);
      glfwWaitEventsTimeout(0.05);
    }
    return true;
  }

 private:
  GLFWwindow* janela_ = nullptr;
};

struct Display_ {
  std::expected<Xvfb, std::string> xvfb = Xvfb::iniciar();
  Display_() {
    // Every capture, and the focus query, opens $DISPLAY.
    if (xvfb) setenv("DISPLAY", xvfb->nome().c_str(), 1);
  }
  bool xdotool(std::initializer_list<std::string> args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args);
    auto r = xvfb->executar(argv);
    return r && *r == 0;
  }
};

TEST(CapturaX11, AsTeclasDosKeycodesSeguemONomeXkbDaPosicao) {
  Display_ x;
  ASSERT_TRUE(x.xvfb) << x.xvfb.error();
  auto c = x11::Conexao::abrir(x.xvfb->nome());
  ASSERT_TRUE(c) << c.error().texto();
  Display* d = c->display();
  TeclasDosKeycodes t = teclas_dos_keycodes(d);
  struct Caso {
    KeySym simbolo;
    std::optional<Key> tecla;
  };
  for (const Caso& k : {Caso{XK_Control_L, Key::ControlLeft}, Caso{XK_Control_R, Key::ControlRight},
                        Caso{XK_Alt_L, Key::AltLeft}, Caso{XK_Return, Key::Enter}, Caso{XK_KP_Enter, Key::NumpadEnter},
                        Caso{XK_slash, Key::Slash}, Caso{XK_KP_Divide, Key::NumpadDivide},
                        Caso{XK_KP_Multiply, Key::NumpadMultiply}, Caso{XK_Print, Key::PrintScreen},
                        Caso{XK_Num_Lock, Key::NumLock}, Caso{XK_Pause, Key::Pause}, Caso{XK_a, Key::KeyA},
                        Caso{XK_Menu, std::nullopt}}) {
    KeyCode kc = XKeysymToKeycode(d, k.simbolo);
    ASSERT_NE(kc, 0) << XKeysymToString(k.simbolo);
    EXPECT_EQ(t[kc], k.tecla) << XKeysymToString(k.simbolo);
  }
}

TEST(CapturaX11, RawInputReportaSoComAJanelaFocadaDesteProcesso) {
  Display_ x;
  ASSERT_TRUE(x.xvfb) << x.xvfb.error();
  JanelaGlfw nossa;
  ASSERT_TRUE(nossa.focar());
  auto [tx, rx] = criar_canal_entre_threads<E>();
  auto raw = iniciar_raw_input(std::move(tx));
  ASSERT_TRUE(raw) << raw.error();

  // The count is the process's: what earlier tests of it saw stays in.
  const std::uint64_t r0 = eventos_raw_input();
  ASSERT_TRUE(x.xdotool({"key", "a"}));
  EXPECT_EQ(receber(rx), tecla(Key::KeyA, true));
  EXPECT_EQ(receber(rx), tecla(Key::KeyA, false));
  EXPECT_EQ(eventos_raw_input(), r0 + 2);
  EXPECT_TRUE(ms_desde_ultimo_raw_input().has_value());

  Cliente outro(x.xvfb->nome(), static_cast<unsigned long>(getppid()));
  ASSERT_TRUE(outro.pronto());
  ASSERT_FALSE(janela_ativa_eh_nossa());
  ASSERT_TRUE(x.xdotool({"key", "a"}));
  // The stop judges every key typed before it; the slot is emptied after.
  raw->parar();
  esperar_fim(rx);
  EXPECT_EQ(eventos_raw_input(), r0 + 2);
}

TEST(CapturaX11, GanchoEngoleOQueReportaEDeixaPassarF11EOSemTecla) {
  Display_ x;
  ASSERT_TRUE(x.xvfb) << x.xvfb.error();
  Cliente cliente(x.xvfb->nome(), std::nullopt);
  ASSERT_TRUE(cliente.pronto());
  auto [tx, rx] = criar_canal_entre_threads<E>();
  auto gancho = iniciar_captura_teclado(std::move(tx), RegraDeInjecao::Nenhuma);
  ASSERT_TRUE(gancho) << gancho.error();
  definir_captura_ativa(true);
  ASSERT_TRUE(agarrado(1));

  ContadoresDoGancho c0 = contadores_do_gancho();
  ASSERT_TRUE(x.xdotool({"key", "a"}));
  EXPECT_EQ(receber(rx), tecla(Key::KeyA, true));
  EXPECT_EQ(receber(rx), tecla(Key::KeyA, false));
  EXPECT_EQ(contadores_do_gancho(), (ContadoresDoGancho{c0.brutas + 2, c0.vistas + 2, c0.entregues + 2}));

  // F11 and a key without Key pass, as synthetic events; the client saw
  // nothing of the swallowed key before them.
  ASSERT_TRUE(x.xdotool({"key", "F11", "Menu"}));
  for (KeySym s : {XK_F11, XK_Menu})
    for (int tipo : {KeyPress, KeyRelease}) {
      auto k = cliente.proxima_tecla();
      ASSERT_TRUE(k) << XKeysymToString(s);
      EXPECT_EQ(k->keycode, cliente.keycode(s));
      EXPECT_EQ(k->type, tipo);
      EXPECT_TRUE(k->send_event);
    }
  EXPECT_EQ(contadores_do_gancho(), (ContadoresDoGancho{c0.brutas + 6, c0.vistas + 2, c0.entregues + 2}));
  EXPECT_EQ(ultimo_scancode_sem_tecla(), cliente.keycode(XK_Menu));

  // Switched off: no grab, the key takes its real way, the hook sees nothing.
  definir_captura_ativa(false);
  ASSERT_TRUE(agarrado(0));
  ASSERT_TRUE(x.xdotool({"key", "b"}));
  auto b = cliente.proxima_tecla();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->keycode, cliente.keycode(XK_b));
  EXPECT_FALSE(b->send_event);
  EXPECT_EQ(contadores_do_gancho(), (ContadoresDoGancho{c0.brutas + 6, c0.vistas + 2, c0.entregues + 2}));

  gancho->parar();
  esperar_fim(rx);
}

TEST(CapturaX11, TeclaInjetadaPassaPeloGanchoEChegaUmaVezPeloRawInput) {
  Display_ x;
  ASSERT_TRUE(x.xvfb) << x.xvfb.error();
  JanelaGlfw nossa;
  ASSERT_TRUE(nossa.focar());
  auto [raw_tx, raw_rx] = criar_canal_entre_threads<E>();
  auto [gancho_tx, gancho_rx] = criar_canal_entre_threads<E>();
  auto raw = iniciar_raw_input(std::move(raw_tx));
  ASSERT_TRUE(raw) << raw.error();
  auto gancho = iniciar_captura_teclado(std::move(gancho_tx));
  ASSERT_TRUE(gancho) << gancho.error();
  definir_captura_ativa(true);
  ASSERT_TRUE(agarrado(1));

  ContadoresDoGancho c0 = contadores_do_gancho();
  std::uint64_t r0 = eventos_raw_input();
  ASSERT_TRUE(x.xdotool({"key", "a"}));
  EXPECT_EQ(receber(raw_rx), tecla(Key::KeyA, true));
  EXPECT_EQ(receber(raw_rx), tecla(Key::KeyA, false));
  gancho->parar();
  raw->parar();
  EXPECT_EQ(contadores_do_gancho(), (ContadoresDoGancho{c0.brutas + 2, c0.vistas, c0.entregues}));
  EXPECT_EQ(eventos_raw_input(), r0 + 2);
  esperar_fim(raw_rx);
  esperar_fim(gancho_rx);
}

TEST(CapturaX11, SoACapturaMaisNovaMexeNaChaveENoSlot) {
  Display_ x;
  ASSERT_TRUE(x.xvfb) << x.xvfb.error();
  Cliente cliente(x.xvfb->nome(), std::nullopt);
  ASSERT_TRUE(cliente.pronto());
  auto [tx1, rx1] = criar_canal_entre_threads<E>();
  auto primeira = iniciar_captura_teclado(std::move(tx1), RegraDeInjecao::Nenhuma);
  ASSERT_TRUE(primeira) << primeira.error();
  definir_captura_ativa(true);
  ASSERT_TRUE(agarrado(1));

  auto [tx2, rx2] = criar_canal_entre_threads<E>();
  auto segunda = iniciar_captura_teclado(std::move(tx2), RegraDeInjecao::Nenhuma);
  ASSERT_TRUE(segunda) << segunda.error();
  EXPECT_EQ(segunda->geracao(), primeira->geracao() + 1);
  // The first channel lost its only sender when the slot took the second.
  esperar_fim(rx1);

  primeira->parar();
  EXPECT_TRUE(captura_ativa());
  // The first let the keyboard go; the second holds it now.
  ASSERT_TRUE(agarrado(1));
  ASSERT_TRUE(x.xdotool({"key", "a"}));
  EXPECT_EQ(receber(rx2), tecla(Key::KeyA, true));
  EXPECT_EQ(receber(rx2), tecla(Key::KeyA, false));

  segunda->parar();
  EXPECT_FALSE(captura_ativa());
  EXPECT_EQ(estado_da_captura().teclado_agarrado.load(), 0);
  esperar_fim(rx2);
}

TEST(CapturaX11, ReinstalarSoltaEAgarraDeNovo) {
  Display_ x;
  ASSERT_TRUE(x.xvfb) << x.xvfb.error();
  Cliente cliente(x.xvfb->nome(), std::nullopt);
  ASSERT_TRUE(cliente.pronto());
  // Another client holds the keyboard at switch-on: keys keep their way.
  ASSERT_EQ(XGrabKeyboard(cliente.d(), DefaultRootWindow(cliente.d()), False, GrabModeAsync, GrabModeAsync,
                          CurrentTime),
            GrabSuccess);
  XSync(cliente.d(), False);
  auto [tx, rx] = criar_canal_entre_threads<E>();
  auto gancho = iniciar_captura_teclado(std::move(tx), RegraDeInjecao::Nenhuma);
  ASSERT_TRUE(gancho) << gancho.error();
  definir_captura_ativa(true);
  ASSERT_TRUE(x.xdotool({"key", "a"}));
  auto a = cliente.proxima_tecla();
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->send_event);

  XUngrabKeyboard(cliente.d(), CurrentTime);
  XSync(cliente.d(), False);
  gancho->pedir_reinstalacao_do_gancho();
  ASSERT_TRUE(agarrado(1));
  ASSERT_TRUE(x.xdotool({"key", "a"}));
  EXPECT_EQ(receber(rx), tecla(Key::KeyA, true));
  gancho->parar();
}

std::string nome_da_thread(std::uint32_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string nome;
  std::getline(f, nome);
  return nome;
}

TEST(CapturaX11, AsThreadsTemSeusNomesEIds) {
  Display_ x;
  ASSERT_TRUE(x.xvfb) << x.xvfb.error();
  auto [tx, rx] = criar_canal_entre_threads<E>();
  auto raw = iniciar_raw_input(tx);
  ASSERT_TRUE(raw) << raw.error();
  auto gancho = iniciar_captura_teclado(tx);
  ASSERT_TRUE(gancho) << gancho.error();
  EXPECT_EQ(nome_da_thread(raw->thread_id()), "qor-rawinput");
  // Linux keeps 15 bytes of a thread's name.
  EXPECT_EQ(nome_da_thread(gancho->thread_id()), "qor-captura-tec");
}

TEST(CapturaX11, SemServidorOInicioFalhaComSeuTextoEOSlotFicaComORemetente) {
  Display_ x;
  ASSERT_TRUE(x.xvfb) << x.xvfb.error();
  x.xvfb->encerrar();
  struct Caso {
    const char* nome;
    std::function<std::optional<std::string>(Remetente<E>)> iniciar;
    std::string texto;
  };
  const std::vector<Caso> casos = {
      {"Raw Input",
       [](Remetente<E> r) -> std::optional<std::string> {
         auto c = iniciar_raw_input(std::move(r));
         if (c) return std::nullopt;
         return c.error();
       },
       "não consegui criar a janela de mensagens"},
      {"gancho",
       [](Remetente<E> r) -> std::optional<std::string> {
         auto c = iniciar_captura_teclado(std::move(r));
         if (c) return std::nullopt;
         return c.error();
       },
       "não foi possível instalar a captura de teclado: "},
  };
  for (const auto& c : casos) {
    auto [tx, rx] = criar_canal_entre_threads<E>();
    auto erro = c.iniciar(std::move(tx));
    ASSERT_TRUE(erro) << c.nome;
    EXPECT_TRUE(erro->starts_with(c.texto)) << *erro;
    // The sender stays in the slot until the next start of its kind.
    auto r = rx.receber_sem_esperar();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), SemMensagem::Vazio) << c.nome;
  }
}

TEST(CapturaX11, UmServidorQueSomeTerminaAsThreadsEOPararNaoTrava) {
  Display_ x;
  ASSERT_TRUE(x.xvfb) << x.xvfb.error();
  auto [tx, rx] = criar_canal_entre_threads<E>();
  auto raw = iniciar_raw_input(tx);
  ASSERT_TRUE(raw) << raw.error();
  auto gancho = iniciar_captura_teclado(tx);
  ASSERT_TRUE(gancho) << gancho.error();
  definir_captura_ativa(true);
  ASSERT_TRUE(agarrado(1));
  x.xvfb->encerrar();
  // The threads see the connection go and end; the lost grab is let go.
  ASSERT_TRUE(agarrado(0));
  gancho->pedir_reinstalacao_do_gancho();
  gancho->parar();
  raw->parar();
  EXPECT_FALSE(captura_ativa());
}

}  // namespace
}  // namespace qor::input

#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "qor-input/aplicar.hpp"
#include "qor-input/canal_de_entrada.hpp"
#include "qor-input/registros/injetor_de_registros.hpp"
#include "qor-input/testes/linhas_de_log.hpp"
#include "qor-input/x11/injetor_x11.hpp"
#include "qor-x11/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::input {
namespace {

using namespace std::chrono_literals;
using E = proto::InputEvent;
using x11::teste::Xvfb;

// Generous: the machine may be loaded.
constexpr auto kPrazo = 20s;

// A real client of the display: one full-screen window with the keyboard
// focus, reading what reaches it as xev would.
class Observador {
 public:
  explicit Observador(const std::string& display) {
    auto c = x11::Conexao::abrir(display);
    if (!c) return;
    conexao_.emplace(std::move(*c));
    Display* d = conexao_->display();
    XSetWindowAttributes a{};
    a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   StructureNotifyMask;
    janela_ = XCreateWindow(d, conexao_->raiz(), 0, 0, 1920, 1080, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWEventMask, &a);
    XMapWindow(d, janela_);
    if (!esperar([](const XEvent& e) { return e.type == MapNotify; })) return;
    XSetInputFocus(d, janela_, RevertToParent, CurrentTime);
    pronto_ = conexao_->sincronizar().has_value();
  }
  bool pronto() const { return pronto_; }
  Display* d() const { return conexao_->display(); }

  // The next event that satisfies `quer`, skipping others; nothing once the
  // deadline passes.
  std::optional<XEvent> esperar(const std::function<bool(const XEvent&)>& quer) {
    auto fim = std::chrono::steady_clock::now() + kPrazo;
    for (;;) {
      while (XPending(d()) > 0) {
        XEvent e;
        XNextEvent(d(), &e);
        if (quer(e)) return e;
      }
      auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
      if (falta <= 0ms) return std::nullopt;
      pollfd p{ConnectionNumber(d()), POLLIN, 0};
      poll(&p, 1, static_cast<int>(falta.count()));
    }
  }

  // The keysym names of the next `n` key presses, as the server maps each
  // keycode when it is read (a remapped spare key shows its new symbol).
  std::vector<std::string> teclas(std::size_t n) {
    std::vector<std::string> r;
    while (r.size() < n) {
      auto e = esperar([](const XEvent& e) { return e.type == KeyPress; });
      if (!e) break;
      r.push_back(nome(e->xkey));
    }
    return r;
  }

  std::string nome(const XKeyEvent& k) {
    int por = 0;
    KeySym* s = XGetKeyboardMapping(d(), static_cast<KeyCode>(k.keycode), 1, &por);
    KeySym escolhido = NoSymbol;
    if (s && por > 0) {
      escolhido = s[0];
      if ((k.state & ShiftMask) && por > 1 && s[1] != NoSymbol) escolhido = s[1];
    }
    if (s) XFree(s);
    const char* n = XKeysymToString(escolhido);
    return n ? n : "NoSymbol";
  }

  std::vector<unsigned> botoes(std::size_t n) {
    std::vector<unsigned> r;
    while (r.size() < n) {
      auto e = esperar([](const XEvent& e) { return e.type == ButtonPress; });
      if (!e) break;
      r.push_back(e->xbutton.button);
    }
    return r;
  }

  std::pair<int, int> ponteiro() {
    Window raiz, filho;
    int x = -1, y = -1, wx, wy;
    unsigned m;
    XQueryPointer(d(), conexao_->raiz(), &raiz, &filho, &x, &y, &wx, &wy, &m);
    return {x, y};
  }

  bool alguma_tecla_abaixo() {
    char mapa[32];
    XQueryKeymap(d(), mapa);
    for (char b : mapa)
      if (b) return true;
    return false;
  }

 private:
  std::optional<x11::Conexao> conexao_;
  Window janela_ = 0;
  bool pronto_ = false;
};

struct Montagem {
  std::expected<Xvfb, std::string> xvfb = Xvfb::iniciar();
  std::optional<Observador> observador;
  std::unique_ptr<InjetorDeRegistros> injetor;
  std::chrono::steady_clock::time_point agora = std::chrono::steady_clock::now();

  void abrir() {
    ASSERT_TRUE(xvfb) << xvfb.error();
    observador.emplace(xvfb->nome());
    ASSERT_TRUE(observador->pronto());
    auto x = InjetorX11::abrir(xvfb->nome());
    ASSERT_TRUE(x) << x.error().texto();
    auto i = InjetorDeRegistros::criar(std::move(*x), [this] { return agora; });
    ASSERT_TRUE(i) << i.error().texto();
    injetor = std::move(*i);
  }
  void ok(ResultadoDeEntrada r) {
    ASSERT_TRUE(r) << r.error().texto();
    auto c = injetor->concluir();
    ASSERT_TRUE(c) << c.error().texto();
  }
  void aperto(Key k) {
    ok(injetor->tecla(k, true));
    ok(injetor->tecla(k, false));
  }
};

TEST(InjetorX11, teclas_pela_posicao_e_texto_pelo_simbolo_chegam_a_janela_em_foco) {
  Montagem m;
  ASSERT_NO_FATAL_FAILURE(m.abrir());
  EXPECT_TRUE(m.injetor->digita_texto()) << "o Xvfb tem keycodes sem símbolo";
  for (Key k : {Key::KeyA, Key::NumLock, Key::NumLock, Key::Pause, Key::Digit1, Key::NumpadEnter, Key::ArrowLeft,
                Key::ControlRight, Key::IntlBackslash})
    ASSERT_NO_FATAL_FAILURE(m.aperto(k));
  ASSERT_NO_FATAL_FAILURE(m.ok(m.injetor->texto("é")));
  ASSERT_NO_FATAL_FAILURE(m.ok(m.injetor->texto("A\tb\r\nc\nñ\x01\xE2\x82\xAC\U0001F600é")));
  EXPECT_EQ(m.observador->teclas(21),
            (std::vector<std::string>{"a", "Num_Lock", "Num_Lock", "Pause", "1", "KP_Enter", "Left", "Control_R",
                                      "less", "eacute", "Shift_L", "A", "Tab", "b", "Return", "c", "Return",
                                      "ntilde", "U20AC", "U0001F600", "eacute"}));
  // The last release was sent after every other one: once it has arrived the
  // server has handled them all.
  ASSERT_TRUE(m.observador->esperar(
      [&](const XEvent& e) { return e.type == KeyRelease && m.observador->nome(e.xkey) == "eacute"; }));
  EXPECT_FALSE(m.observador->alguma_tecla_abaixo()) << "Shift e as teclas de texto voltaram";
}

TEST(InjetorX11, movimentos_mapeados_botoes_e_rodas) {
  Montagem m;
  ASSERT_NO_FATAL_FAILURE(m.abrir());
  Pressionados p;
  auto mapa = *Mapeamento::novo(960, 540, 1920, 1080, 0, 0);
  struct Caso {
    std::int32_t x, y;
    std::pair<int, int> esperado;
  };
  // The pointer starts at the centre: the first move goes elsewhere.
  for (const auto& c : {Caso{0, 0, {0, 0}}, {480, 270, {960, 540}}, {959, 539, {1918, 1078}}, {5000, -3, {1919, 0}},
                        {1, 1, {2, 2}}, {333, 111, {666, 222}}}) {
    ASSERT_TRUE(aplicar_evento(*m.injetor, p, mapa, E{E::MouseMove{c.x, c.y}}));
    auto e = m.observador->esperar([&](const XEvent& e) {
      return e.type == MotionNotify && e.xmotion.x_root == c.esperado.first && e.xmotion.y_root == c.esperado.second;
    });
    ASSERT_TRUE(e) << c.x << "," << c.y;
    EXPECT_EQ(m.observador->ponteiro(), c.esperado);
  }
  ASSERT_TRUE(aplicar_evento(*m.injetor, p, mapa, E{E::MouseMoveRelativo{-3, 2}}));
  ASSERT_TRUE(m.observador->esperar([](const XEvent& e) { return e.type == MotionNotify && e.xmotion.x_root == 663; }));
  EXPECT_EQ(m.observador->ponteiro(), std::pair(663, 224)) << "passos pequenos, abaixo da aceleração";

  for (auto b : {MouseButton::Left, MouseButton::Middle, MouseButton::Right, MouseButton::Back, MouseButton::Forward}) {
    ASSERT_TRUE(aplicar_evento(*m.injetor, p, mapa, E{E::MouseButton{b, true}}));
    ASSERT_TRUE(aplicar_evento(*m.injetor, p, mapa, E{E::MouseButton{b, false}}));
  }
  EXPECT_EQ(m.observador->botoes(5), (std::vector<unsigned>{1, 2, 3, 8, 9}));
  for (auto [dx, dy] : {std::pair{0, 1}, {0, -2}, {1, 0}, {-1, 0}, {3, -1}})
    ASSERT_TRUE(aplicar_evento(*m.injetor, p, mapa, E{E::Scroll{dx, dy}}));
  EXPECT_EQ(m.observador->botoes(9), (std::vector<unsigned>{4, 5, 5, 7, 6, 5, 7, 7, 7}));
  // The saturated wheel value of a huge scroll is 100 clicks, not millions.
  ASSERT_TRUE(aplicar_evento(*m.injetor, p, mapa, E{E::Scroll{0, 20000000}}));
  ASSERT_TRUE(aplicar_evento(*m.injetor, p, mapa, E{E::MouseButton{MouseButton::Left, true}}));
  auto depois = m.observador->botoes(101);
  ASSERT_EQ(depois.size(), 101u);
  EXPECT_EQ(std::count(depois.begin(), depois.end(), 4u), 100);
  EXPECT_EQ(depois.back(), 1u);
}

TEST(InjetorX11, fechar_a_entrada_com_shift_preso_nao_deixa_tecla_abaixo) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  Observador o(xvfb->nome());
  ASSERT_TRUE(o.pronto());
  ASSERT_EQ(setenv("DISPLAY", xvfb->nome().c_str(), 1), 0);
  auto c = CanalDeEntrada::iniciar(1920, 1080, 0, 0);
  ASSERT_TRUE(c) << c.error().texto();
  EXPECT_TRUE(c->digita_texto());
  ASSERT_TRUE(c->injetar(E{E::Key{Key::ShiftLeft, true}}));
  ASSERT_TRUE(c->injetar(E{E::Key{Key::KeyQ, true}}));
  ASSERT_TRUE(o.esperar([&](const XEvent& e) { return e.type == KeyPress && o.nome(e.xkey) == "Q"; }));
  EXPECT_TRUE(o.alguma_tecla_abaixo());
  c->aguardar();
  ASSERT_TRUE(o.esperar([&](const XEvent& e) { return e.type == KeyRelease && o.nome(e.xkey) == "Shift_L"; }));
  EXPECT_FALSE(o.alguma_tecla_abaixo());
}

TEST(InjetorX11, servidor_perdido_falha_a_injecao_e_volta_a_anexar_quando_ele_volta) {
  testes::LinhasDeLog log("info");
  Montagem m;
  ASSERT_NO_FATAL_FAILURE(m.abrir());
  ASSERT_NO_FATAL_FAILURE(m.aperto(Key::KeyA));
  int numero = m.xvfb->numero();
  m.observador.reset();
  m.xvfb->encerrar();

  // The first send finds the connection broken: nothing delivered, and the
  // immediate re-attach fails.
  m.agora += 1s;
  auto r = m.injetor->tecla(Key::KeyB, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(),
            "falha na injeção: SendInput aceitou 0 de 1 eventos (erro EPIPE(32)); processo sem privilégio para "
            "injetar na janela em foco?");
  EXPECT_TRUE(log.com("não consegui anexar ao desktop de entrada").empty()) << "só a tentativa espaçada avisa";
  for (int i = 0; i < 3; ++i) {
    m.agora += 250ms;
    auto sem = m.injetor->tecla(Key::KeyB, true);
    ASSERT_FALSE(sem);
    EXPECT_NE(sem.error().texto().find("0 de 1 eventos (erro ENOTCONN(107))"), std::string::npos)
        << sem.error().texto();
  }
  auto avisos = log.com("não consegui anexar ao desktop de entrada");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("motivo=\"não foi possível conectar ao servidor gráfico: " + m.xvfb->nome() + "\""),
            std::string::npos)
      << avisos[0];

  auto de_novo = Xvfb::iniciar_em(numero);
  ASSERT_TRUE(de_novo) << de_novo.error();
  Observador o(de_novo->nome());
  ASSERT_TRUE(o.pronto());
  m.agora += 250ms;
  auto volta = m.injetor->tecla(Key::KeyC, true);
  ASSERT_TRUE(volta) << volta.error().texto();
  ASSERT_TRUE(m.injetor->concluir());
  EXPECT_EQ(o.teclas(1), (std::vector<std::string>{"c"}));
  EXPECT_EQ(log.com("injeção voltou a alcançar o desktop de entrada").size(), 1u);
}

TEST(InjetorX11, a_tela_virtual_segue_a_raiz_quando_ela_muda_de_tamanho) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  auto x = InjetorX11::abrir(xvfb->nome());
  ASSERT_TRUE(x) << x.error().texto();
  auto& injetor = **x;
  ASSERT_EQ(injetor.tela_virtual(), (TelaVirtual{0, 0, 1920, 1080}));
  // xrandr turns the output off to fit it and says so with status 1; the
  // root is 1280 × 720 afterwards either way.
  ASSERT_TRUE(xvfb->executar({"xrandr", "--fb", "1280x720"}));
  // The change comes as an event on the injector's own connection; each
  // reading takes in what has arrived.
  auto fim = std::chrono::steady_clock::now() + kPrazo;
  while (injetor.tela_virtual() != TelaVirtual{0, 0, 1280, 720} && std::chrono::steady_clock::now() < fim) {
  }
  EXPECT_EQ(injetor.tela_virtual(), (TelaVirtual{0, 0, 1280, 720}));
}

TEST(InjetorX11, display_inexistente_e_o_erro_do_servidor_grafico) {
  auto x = InjetorX11::abrir(":7301");
  ASSERT_FALSE(x);
  EXPECT_EQ(x.error().texto(), "não foi possível conectar ao servidor gráfico: :7301");
}

}  // namespace
}  // namespace qor::input

/*
 * Checks the X11 connection layer against real servers, each test starting a private one so that
 * it can be killed or fed bad requests freely. The tests make Xlib requests inside `com_armadilha`
 * and look at the error it hands back: its content, which of two nested traps receives it, and
 * which thread. One test ends the server under an open connection and then starts another on the
 * same number. The last test checks the server fixture itself.
 */
#include "qor-x11/conexao.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <thread>

#include "qor-x11/testes/xvfb.hpp"

namespace qor::x11 {
namespace {

using teste::Xvfb;

// An id no client was given: every request naming it fails.
constexpr XID kIdInexistente = 0x7ffff0;

TEST(Conexao, UmErroDeProtocoloVoltaComoValorComOQueOServidorDisse) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  auto conexao = Conexao::abrir(xvfb->nome());
  ASSERT_TRUE(conexao) << conexao.error().texto();

  struct Caso {
    const char* nome;
    void (*provocar)(Display*);
    unsigned char codigo;
    unsigned char requisicao;
  };
  // XMapWindow only queues its request, so its error arrives at the XSync that closes the trap,
  // while XGetAtomName waits for a reply and meets it inside the call. The pixmap case causes two
  // errors, since the id it frees was never created; BadValue is expected because the trap keeps
  // the first.
  const Caso casos[] = {
      {"janela inexistente", [](Display* d) { XMapWindow(d, kIdInexistente); }, BadWindow, X_MapWindow},
      {"pixmap de profundidade impossível",
       [](Display* d) { XFreePixmap(d, XCreatePixmap(d, DefaultRootWindow(d), 8, 8, 13)); }, BadValue,
       X_CreatePixmap},
      {"átomo inexistente", [](Display* d) { XFree(XGetAtomName(d, 0x7fffff)); }, BadAtom, X_GetAtomName},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto r = conexao->com_armadilha([&] { c.provocar(conexao->display()); });
    ASSERT_FALSE(r);
    auto* e = r.error().como<erro::Protocolo>();
    ASSERT_NE(e, nullptr) << r.error().texto();
    EXPECT_EQ(e->codigo, c.codigo);
    EXPECT_EQ(e->requisicao, c.requisicao);
    EXPECT_FALSE(e->texto.empty());
  }
  // The trap is gone with its call: the connection still works.
  EXPECT_TRUE(conexao->sincronizar());
  // The check is that a value came back without an error. False is Xlib's only_if_exists argument,
  // so the atom is created if needed.
  EXPECT_TRUE(conexao->com_armadilha([&] { return XInternAtom(conexao->display(), "QOR_TESTE", False); }));
}

TEST(Conexao, AArmadilhaInternaPegaOSeuErroEAExternaNao) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  auto conexao = Conexao::abrir(xvfb->nome());
  ASSERT_TRUE(conexao) << conexao.error().texto();
  Display* d = conexao->display();

  auto externa = conexao->com_armadilha([&] {
    auto interna = conexao->com_armadilha([&] { XMapWindow(d, kIdInexistente); });
    EXPECT_FALSE(interna);
    return interna.has_value();
  });
  // `externa` holds the value false here; ASSERT_TRUE asks only whether it holds an error. It
  // holds none because the inner trap synced before closing and so took the error itself.
  ASSERT_TRUE(externa) << externa.error().texto();
}

TEST(Conexao, CadaThreadRecebeOsErrosDaSuaConexao) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  constexpr int kVoltas = 200;
  // A connection that fails to open leaves the counter at 0, which the final comparison reports.
  // Each thread writes its own counter, read only after the join.
  auto trabalhar = [&](XID recurso, int* certos) {
    auto conexao = Conexao::abrir(xvfb->nome());
    if (!conexao) return;
    for (int i = 0; i < kVoltas; ++i) {
      auto r = conexao->com_armadilha([&] { XMapWindow(conexao->display(), recurso); });
      // The resource id tells the threads' errors apart: 0x7ffff0 for one and 0x7ffff1 for the
      // other.
      if (!r && r.error().como<erro::Protocolo>() && r.error().como<erro::Protocolo>()->recurso == recurso)
        ++*certos;
    }
  };
  int certos_a = 0;
  int certos_b = 0;
  std::thread a(trabalhar, kIdInexistente, &certos_a);
  std::thread b(trabalhar, kIdInexistente + 1, &certos_b);
  a.join();
  b.join();
  EXPECT_EQ(certos_a, kVoltas);
  EXPECT_EQ(certos_b, kVoltas);
}

TEST(Conexao, OServidorQueSomeDeixaAConexaoPerdidaEOProcessoVivo) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  const int numero = xvfb->numero();
  {
    // The inner scope destroys the lost connection before a new server is started on its number.
    auto conexao = Conexao::abrir(xvfb->nome());
    ASSERT_TRUE(conexao) << conexao.error().texto();
    ASSERT_TRUE(conexao->sincronizar());
    xvfb->encerrar();

    // XInternAtom needs the server, so the loss is noticed during the call; whatever it returns is
    // dropped once `perdida()` is true.
    auto r = conexao->com_armadilha([&] { return XInternAtom(conexao->display(), "QOR_DEPOIS", False); });
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().eh<erro::ConexaoPerdida>()) << r.error().texto();
    EXPECT_TRUE(conexao->perdida());
    // Later calls keep returning instead of ending the process.
    XPending(conexao->display());
    EXPECT_FALSE(conexao->sincronizar());
  }
  // `encerrar` keeps the display number, so `nome()` still names the server that is gone.
  EXPECT_FALSE(Conexao::abrir(xvfb->nome()));

  auto de_novo = Xvfb::iniciar_em(numero);
  ASSERT_TRUE(de_novo) << de_novo.error();
  auto conexao = Conexao::abrir(de_novo->nome());
  ASSERT_TRUE(conexao) << conexao.error().texto();
  EXPECT_TRUE(conexao->sincronizar());
}

TEST(Xvfb, ExecutaProgramasNoSeuDisplay) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  EXPECT_EQ(xvfb->executar({"xdpyinfo", "-queryExtensions"}), 0);
  EXPECT_EQ(xvfb->executar({"sh", "-c", "test \"$DISPLAY\" = " + xvfb->nome()}), 0);
  EXPECT_FALSE(xvfb->executar({"programa-que-nao-existe-qor"}));
}

}  // namespace
}  // namespace qor::x11

#include "qor-capture/x11/fonte_cursor_x11.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include "qor-base/base64.hpp"
#include "qor-x11/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::capture::x11 {
namespace {

using qor::x11::Conexao;
using qor::x11::teste::Xvfb;

// A cursor whose every pixel is transparent.
Cursor cursor_em_branco(Display* d, Window raiz) {
  Pixmap p = XCreatePixmap(d, raiz, 1, 1, 1);
  GC gc = XCreateGC(d, p, 0, nullptr);
  XSetForeground(d, gc, 0);
  XFillRectangle(d, p, gc, 0, 0, 1, 1);
  XFreeGC(d, gc);
  XColor preto{};
  Cursor c = XCreatePixmapCursor(d, p, p, &preto, &preto, 0, 0);
  XFreePixmap(d, p);
  return c;
}

void conferir_forma(const AmostraDoCursor& a) {
  ASSERT_TRUE(a.forma);
  EXPECT_GT(a.forma->largura, 0);
  EXPECT_GT(a.forma->altura, 0);
  EXPECT_LT(a.forma->hotspot_x, a.forma->largura);
  EXPECT_LT(a.forma->hotspot_y, a.forma->altura);
  auto bytes = base64::decodificar(a.forma->pixels_argb_b64);
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_EQ(bytes->size(), std::size_t{a.forma->largura} * a.forma->altura * 4);
  // Some pixel is opaque: its alpha, the first byte of four, is 0xff.
  bool opaco = false;
  for (std::size_t i = 0; i < bytes->size(); i += 4) opaco = opaco || (*bytes)[i] == 0xff;
  EXPECT_TRUE(opaco);
}

TEST(FonteCursorX11, DaAFormaSoQuandoOCursorMudaEZeroParaUmCursorInvisivel) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  auto cliente = Conexao::abrir(xvfb->nome());
  ASSERT_TRUE(cliente);
  Display* d = cliente->display();
  XWarpPointer(d, None, cliente->raiz(), 0, 0, 0, 0, 300, 400);
  XSync(d, False);
  auto fonte = abrir_cursor_x11(xvfb->nome());
  ASSERT_TRUE(fonte) << fonte.error().texto();

  auto primeira = (*fonte)->ler();
  ASSERT_TRUE(primeira) << primeira.error().texto();
  EXPECT_EQ(primeira->x, 300);
  EXPECT_EQ(primeira->y, 400);
  EXPECT_NE(primeira->serial, 0u);
  conferir_forma(*primeira);

  auto mesma = (*fonte)->ler();
  ASSERT_TRUE(mesma);
  EXPECT_EQ(mesma->serial, primeira->serial);
  EXPECT_FALSE(mesma->forma);

  XDefineCursor(d, cliente->raiz(), XCreateFontCursor(d, XC_hand2));
  XSync(d, False);
  auto mao = (*fonte)->ler();
  ASSERT_TRUE(mao);
  EXPECT_NE(mao->serial, primeira->serial);
  EXPECT_NE(mao->serial, 0u);
  conferir_forma(*mao);
  EXPECT_NE(mao->forma, primeira->forma);

  XDefineCursor(d, cliente->raiz(), cursor_em_branco(d, cliente->raiz()));
  XSync(d, False);
  auto branco = (*fonte)->ler();
  ASSERT_TRUE(branco);
  EXPECT_EQ(branco->serial, 0u);
  EXPECT_FALSE(branco->forma);

  // Coming back from no cursor brings its shape again.
  XDefineCursor(d, cliente->raiz(), XCreateFontCursor(d, XC_hand2));
  XSync(d, False);
  auto de_volta = (*fonte)->ler();
  ASSERT_TRUE(de_volta);
  EXPECT_NE(de_volta->serial, 0u);
  conferir_forma(*de_volta);
}

TEST(FonteCursorX11, SemServidorALeituraFalhaEVoltaComEle) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  const int numero = xvfb->numero();
  auto fonte = abrir_cursor_x11(xvfb->nome());
  ASSERT_TRUE(fonte) << fonte.error().texto();
  auto antes = (*fonte)->ler();
  ASSERT_TRUE(antes);

  xvfb->encerrar();
  for (int i = 0; i < 2; ++i) {
    auto r = (*fonte)->ler();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().texto(), "falha na captura: GetCursorInfo falhou");
  }
  auto de_novo = Xvfb::iniciar_em(numero);
  ASSERT_TRUE(de_novo) << de_novo.error();
  auto depois = (*fonte)->ler();
  ASSERT_TRUE(depois) << depois.error().texto();
  EXPECT_NE(depois->serial, 0u);
  EXPECT_TRUE(depois->forma);
}

}  // namespace
}  // namespace qor::capture::x11

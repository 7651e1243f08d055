/*
 * Starts a private Xvfb, draws on its root window and returns the captured picture as tightly
 * packed BGRA rows. Drawing goes through one connection and the capture opens another by the
 * server's name, so the drawing has to reach the server before the capture begins. A failure at
 * any checked step returns at once with a text naming that step.
 */
#include "qor-video/testes/tela_do_xvfb.hpp"

#include <cstring>

#include "qor-capture/x11/capturador_x11.hpp"
#include "qor-x11/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qor::video::testes {

std::expected<TelaCapturada, std::string> capturar_tela_do_xvfb() {
  auto xvfb = x11::teste::Xvfb::iniciar();
  if (!xvfb) return std::unexpected(xvfb.error());
  auto conexao = x11::Conexao::abrir(xvfb->nome());
  if (!conexao) return std::unexpected("não conectou ao Xvfb: " + conexao.error().texto());
  Display* d = conexao->display();
  const Window raiz = conexao->raiz();
  GC gc = XCreateGC(d, raiz, 0, nullptr);
  struct Janela {
    int x, y;
    unsigned l, a;
    unsigned long fundo, barra;
    int linhas;
  };
  const Janela janelas[] = {
      {80, 60, 1000, 700, 0xFFFFFF, 0x2860C8, 38},
      {900, 300, 800, 500, 0xECECEC, 0xDC9C3C, 12},
      {0, 1040, 1920, 40, 0x24282C, 0x24282C, 0},
  };
  for (const auto& j : janelas) {
    XSetForeground(d, gc, j.fundo);
    XFillRectangle(d, raiz, gc, j.x, j.y, j.l, j.a);
    XSetForeground(d, gc, j.barra);
    XFillRectangle(d, raiz, gc, j.x, j.y, j.l, 24);
    XSetForeground(d, gc, 0x202020);
    // Baselines step 17 pixels from 44 below the rectangle's top, so text clears the 24-pixel bar.
    // In the first rectangle the last of 38 lines sits at 60 + 44 + 37 × 17 = 733, above its
    // bottom edge at 760.
    for (int n = 0; n < j.linhas; ++n) {
      const std::string texto = "Linha " + std::to_string(n) +
                                ": o relatório trimestral segue em anexo, com as planilhas revisadas e os gráficos.";
      XDrawString(d, raiz, gc, j.x + 12, j.y + 44 + n * 17, texto.c_str(), static_cast<int>(texto.size()));
    }
  }
  XFreeGC(d, gc);
  // Waits until the server has processed the drawing; requests left in this connection's buffer
  // would be missing from a capture made through the other one.
  XSync(d, False);
  // The first capture after opening answers at once with the whole screen.
  auto capturador = capture::x11::abrir_captura_x11(xvfb->nome());
  if (!capturador) return std::unexpected("a captura não abriu: " + capturador.error().texto());
  auto quadro = (*capturador)->capturar();
  if (!quadro) return std::unexpected("a captura falhou: " + quadro.error().texto());
  if (!quadro->tem_pixels()) return std::unexpected("o quadro capturado não tem pixels");
  TelaCapturada tela{{}, quadro->largura, quadro->altura};
  const std::size_t linha = std::size_t{quadro->largura} * 4;
  tela.bgra.resize(linha * quadro->altura);
  // Copies by row pointer, so the result has no gaps between rows even if the frame's rows are
  // spaced wider than largura × 4.
  for (std::uint32_t y = 0; y < quadro->altura; ++y) std::memcpy(&tela.bgra[y * linha], quadro->linha(y), linha);
  return tela;
}

}  // namespace qor::video::testes

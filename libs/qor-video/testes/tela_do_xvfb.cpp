#include "qor-video/testes/tela_do_xvfb.hpp"

#include <cstring>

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
    for (int n = 0; n < j.linhas; ++n) {
      const std::string texto = "Linha " + std::to_string(n) +
                                ": o relatório trimestral segue em anexo, com as planilhas revisadas e os gráficos.";
      XDrawString(d, raiz, gc, j.x + 12, j.y + 44 + n * 17, texto.c_str(), static_cast<int>(texto.size()));
    }
  }
  XFreeGC(d, gc);
  XSync(d, False);
  XImage* imagem = XGetImage(d, raiz, 0, 0, 1920, 1080, AllPlanes, ZPixmap);
  if (imagem == nullptr) return std::unexpected("XGetImage falhou");
  TelaCapturada tela{{}, 1920, 1080};
  if (imagem->bits_per_pixel != 32) {
    XDestroyImage(imagem);
    return std::unexpected("o Xvfb não está em 32 bits por pixel");
  }
  tela.bgra.resize(std::size_t{1920} * 1080 * 4);
  for (int y = 0; y < 1080; ++y)
    std::memcpy(&tela.bgra[std::size_t(y) * 1920 * 4], imagem->data + std::ptrdiff_t(y) * imagem->bytes_per_line,
                1920 * 4);
  XDestroyImage(imagem);
  return tela;
}

}  // namespace qor::video::testes

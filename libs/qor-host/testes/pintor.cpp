#include "qor-host/testes/pintor.hpp"

#include <X11/Xlib.h>

#include "qor-x11/conexao.hpp"

namespace qor::host::teste {

struct Pintor::Estado {
  explicit Estado(x11::Conexao c) : conexao(std::move(c)), gc(XCreateGC(conexao.display(), conexao.raiz(), 0, nullptr)) {}
  ~Estado() { XFreeGC(conexao.display(), gc); }
  x11::Conexao conexao;
  GC gc;
};

Pintor::Pintor(std::unique_ptr<Estado> e) : e_(std::move(e)) {}
Pintor::Pintor(Pintor&&) noexcept = default;
Pintor::~Pintor() = default;

std::optional<Pintor> Pintor::abrir(const std::string& display) {
  auto c = x11::Conexao::abrir(display);
  if (!c) return std::nullopt;
  return Pintor(std::make_unique<Estado>(std::move(*c)));
}

void Pintor::pintar(int x, int y, unsigned largura, unsigned altura, unsigned long rgb) {
  XSetForeground(e_->conexao.display(), e_->gc, rgb);
  XFillRectangle(e_->conexao.display(), e_->conexao.raiz(), e_->gc, x, y, largura, altura);
  XSync(e_->conexao.display(), False);
}

}  // namespace qor::host::teste

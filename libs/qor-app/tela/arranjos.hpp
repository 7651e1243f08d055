#pragma once
// Layout pieces the screens share, on the toolkit's cursor: framed cards,
// rows that wrap, rows laid right to left, a spinner, and hover texts that
// still show on a disabled widget.
#include <imgui.h>

#include "qor-app/tela/redesenho.hpp"

namespace qor::app {

// A card: contents inside a rounded frame in `janela` with a `borda`
// outline and 12 points of margin. Always pair with terminar_cartao.
void comecar_cartao();
void terminar_cartao();

// Before an item `largura` wide that follows another in a row: stays on the
// row when it fits before the right edge, else starts the next one.
void seguir_na_linha(float largura);

// Lays the next items right to left from the right edge: call before each
// with its width; `espaco` between them.
class LinhaDaDireita {
 public:
  LinhaDaDireita();
  void proximo(float largura, float espaco = 0);

 private:
  float direita_;
  float y_;
};

// A turning arc `raio` points across in `destaque`; asks for the next frame.
void girador(float raio, Relogio::time_point agora, Redesenho& redesenho);

// The hover text of the last item, shown also while it is disabled.
void dica(const char* texto);

}  // namespace qor::app

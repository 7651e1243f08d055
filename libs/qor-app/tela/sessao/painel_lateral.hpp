#pragma once
// The frames of the session view's side panels: the resizable one at the
// right edge (files or chat) and the statistics one at the left. Their
// bodies belong to those screens; until they come, the frames are empty.
#include <optional>

namespace qor::app {

struct Aplicativo;
class Paineis;

// The largest width of the right panel: 0.45 of the window, within 320..560.
float maior_largura_lateral(float largura_da_janela);
// The width shown: the pointer's distance to the window's right edge while
// the panel's edge is dragged, else the stored width; always 200..largest.
float largura_lateral(float guardada, float largura_da_janela, std::optional<float> ponteiro_arrastando);

// Steps 9 and 10 of the session layout.
void paineis_laterais(Aplicativo& app, Paineis& paineis);

}  // namespace qor::app

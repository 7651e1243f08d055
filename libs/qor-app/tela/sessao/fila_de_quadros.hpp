#pragma once
// Which queued picture of the active tab to show in this frame, and when:
// at the pace of the pictures' own 90 kHz timestamps against one anchor
// (a timestamp and the instant it was shown), at most four waiting, small
// lateness absorbed by moving the anchor later (150 ms in all) and given
// back 5 ms at a time when pictures are on time. One picture at most per
// frame goes into the tab's texture.
#include "qor-app/tela/redesenho.hpp"

namespace qor::app {

struct Aplicativo;

inline constexpr std::size_t kMaximoNaFila = 4;

void mostrar_quadro_da_vez(Aplicativo& app, Relogio::time_point agora, Redesenho& redesenho);

// Nearest-neighbour magnification only at a whole scale of 2 or more.
bool ampliar_pelo_mais_proximo(float escala);

}  // namespace qor::app

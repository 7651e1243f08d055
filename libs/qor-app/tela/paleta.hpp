#pragma once
// The window's sixteen named colours, in a light and a dark version. Screens
// take their colours from here by name, in the version of the style being
// drawn with; none keeps colours of its own.
#include <imgui.h>

namespace qor::app {

struct Paleta {
  ImU32 fundo;                   // background of the home screen and the central area
  ImU32 painel;                  // panel fill; fill of non-interactive widgets
  ImU32 janela;                  // floating panels and dialogs
  ImU32 borda;                   // window outline; border of inactive widgets
  ImU32 borda_forte;             // border of open widgets and outlined buttons
  ImU32 superficie;              // inactive and open widgets, secondary buttons
  ImU32 superficie_realcada;     // a widget under the pointer
  ImU32 superficie_pressionada;  // a widget being pressed
  ImU32 campo;                   // text fields and code
  ImU32 texto;
  ImU32 texto_fraco;
  ImU32 destaque;                // links, selection, primary buttons, heading bars
  ImU32 sobre_destaque;          // text on the accent colour
  ImU32 sucesso;
  ImU32 aviso;
  ImU32 erro;

  static const Paleta& clara();
  static const Paleta& escura();
  static const Paleta& de(bool escuro) { return escuro ? escura() : clara(); }
  // The palette of the style in force in the current context.
  static const Paleta& atual();
};

// 0xRRGGBB, fully opaque.
constexpr ImU32 rgb(unsigned hex) {
  return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, 0xFF);
}
// A colour at `opacidade` (0..1) of its strength: alpha becomes
// alpha × opacidade + 0.5, clamped and truncated. The toolkit's colours are
// not premultiplied, so this is the premultiplied scaling of every channel
// seen through its alpha: the faded notices, the selection fill (0.30 light,
// 0.45 dark) and the disabled primary button (0.5).
ImU32 esmaecer(ImU32 cor, float opacidade);
ImVec4 para_vec4(ImU32 cor);

}  // namespace qor::app

#pragma once
// The typefaces of the window, baked into the toolkit's atlas once at start
// at every size the screens draw with. Lato carries the text; the symbols
// Lato lacks come from DejaVu Sans and then Symbola, merged into each size.
#include <imgui.h>

#include <string>
#include <string_view>

namespace qor::app {

struct Fontes {
  ImFont* corpo = nullptr;       // Body: Lato 13, the default font
  ImFont* titulo = nullptr;      // Heading: Lato Semibold 18
  ImFont* botao = nullptr;       // Button: Lato Semibold 13
  ImFont* pequeno = nullptr;     // Small: Lato 10.5
  ImFont* mono = nullptr;        // Monospace: the toolkit's own, 12.5
  ImFont* cabecalho = nullptr;   // section headings: Lato Semibold 15.5
  ImFont* primario = nullptr;    // primary buttons: Lato Semibold 15
};

// Called once, before the first frame, on the context's atlas. The atlas
// is built here so that a missing glyph shows at start, not mid-frame.
Fontes carregar_fontes(ImGuiIO& io);
// The fonts of the last carregar_fontes (all null before it).
const Fontes& fontes();

// A 16-bit toolkit character cannot hold the emoji above U+FFFF some labels
// start with; each becomes a BMP stand-in from one table, at draw time, so
// the texts given to traduzir stay exact.
std::string para_desenho(std::string_view rotulo);

}  // namespace qor::app

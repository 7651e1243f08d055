#pragma once
// The window's look: the toolkit's style rebuilt from the palette at the
// start of every frame, and the widgets many screens share. Main thread only.
#include <imgui.h>

namespace qor::app {

// Replaces the current context's style with the window's, light or dark.
// A theme change therefore shows on the next frame.
void aplicar_tema(bool escuro);
// Whether the style in force is the dark one (light before any aplicar_tema).
bool estilo_escuro();

// A bar in the accent colour, then the text strong at 15.5 in `texto`,
// then 6 points of space below.
void cabecalho_de_secao(const char* texto);
// Label strong at 15 on the accent (half strength while disabled), at least
// 96 by 32. True when clicked.
bool botao_primario(const char* texto);
// `texto` on `superficie` with a `borda_forte` outline, at least 32 high.
bool botao_secundario(const char* texto);
// `texto` on `superficie`, no border, at least 28 high.
bool botao_da_barra(const char* texto);

}  // namespace qor::app

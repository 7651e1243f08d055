#pragma once
// How a frame applies what the viewer sessions report: every event of the
// active tab in full, a background tab's only as far as it keeps them (its
// newest picture, latency, chat lines, the link and its end).
#include "qor-viewer/sessao/canal_da_aba.hpp"

namespace qor::app {

struct Aplicativo;
struct AbaDeSessao;

// The transfer lines that read as a failure.
bool linha_de_falha(std::string_view texto);

// Takes every pending event of the active tab first, then applies them in
// order. An event that ends the tab drops the rest: they belong to the
// session that ended, not to the tab that comes to the front.
void tratar_eventos_da_aba_ativa(Aplicativo& app);
void tratar_evento_da_aba_ativa(Aplicativo& app, viewer::EventoDaSessao evento);
// Every background tab, in strip order.
void tratar_eventos_das_abas_de_fundo(Aplicativo& app);
void tratar_evento_de_aba_de_fundo(AbaDeSessao& aba, viewer::EventoDaSessao evento);

}  // namespace qor::app

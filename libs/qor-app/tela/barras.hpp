#pragma once
// The two bars around the home screen (the top bar with the mark, the gear
// and the connection state; the status bar with its dot and the status
// line) and, in the session view, the small tab that hides or shows the tab
// strip and the toolbar. Main thread only.
#include <imgui.h>

#include <string>

namespace qor::app {

// What the bars show of the window's signalling connection.
struct EstadoDaConexao {
  bool registrado = false;  // id_registrado present
  bool conectando = false;
};
const char* texto_da_conexao(EstadoDaConexao estado);  // not translated
ImU32 cor_da_conexao(EstadoDaConexao estado);

struct CamposDaBarraSuperior {
  bool& inicio_sobre_a_sessao;
  bool& mostrar_configuracoes;
  EstadoDaConexao conexao;
};
void barra_superior(CamposDaBarraSuperior campos);
void barra_de_status(EstadoDaConexao conexao, const std::string& status);

// `area`: what is left for the central area after the panels.
void alternador_da_barra(ImVec2 area_min, ImVec2 area_max, bool& barra_visivel);

inline constexpr const char* kPainelSuperior = "##barra_superior";
inline constexpr const char* kPainelDeStatus = "##barra_de_status";
inline constexpr const char* kAlternadorDaBarra = "##alternador_da_barra";

}  // namespace qor::app

#include "qor-app/tela/sessao/painel_lateral.hpp"

#include <imgui.h>

#include <algorithm>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/paineis.hpp"
#include "qor-app/tela/paleta.hpp"

namespace qor::app {

namespace {
constexpr float kMenorLargura = 200.0f;
constexpr float kBorda = 4.0f;  // the draggable edge, in points
}  // namespace

float maior_largura_lateral(float largura_da_janela) { return std::clamp(0.45f * largura_da_janela, 320.0f, 560.0f); }

float largura_lateral(float guardada, float largura_da_janela, std::optional<float> ponteiro_arrastando) {
  float largura = ponteiro_arrastando ? largura_da_janela - *ponteiro_arrastando : guardada;
  return std::clamp(largura, kMenorLargura, maior_largura_lateral(largura_da_janela));
}

void paineis_laterais(Aplicativo& app, Paineis& paineis) {
  const Paleta& p = Paleta::atual();
  if (app.aba_ativa.painel_lateral != kSemPainel) {
    float janela = ImGui::GetIO().DisplaySize.x;
    app.largura_do_painel_lateral = largura_lateral(app.largura_do_painel_lateral, janela, std::nullopt);
    paineis.direita("##painel_lateral", p.painel, {8, 8, 8}, app.largura_do_painel_lateral, [&] {
      // The left edge drags the width; a line marks it.
      ImVec2 canto = ImGui::GetWindowPos();
      ImVec2 tamanho = ImGui::GetWindowSize();
      ImVec2 depois = ImGui::GetCursorScreenPos();
      // The edge lies in the window's padding, outside its usual clip.
      ImGui::PushClipRect(canto, ImVec2(canto.x + kBorda, canto.y + tamanho.y), false);
      ImGui::SetCursorScreenPos(canto);
      ImGui::InvisibleButton("##borda", ImVec2(kBorda, std::max(tamanho.y, 1.0f)));
      ImGui::PopClipRect();
      if (ImGui::IsItemActive())
        app.largura_do_painel_lateral = largura_lateral(app.largura_do_painel_lateral, janela, ImGui::GetIO().MousePos.x);
      if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      ImGui::GetWindowDrawList()->PushClipRectFullScreen();
      ImGui::GetWindowDrawList()->AddLine(canto, ImVec2(canto.x, canto.y + tamanho.y), p.borda);
      ImGui::GetWindowDrawList()->PopClipRect();
      ImGui::SetCursorScreenPos(depois);
    });
  }
  if (app.aba_ativa.estatisticas_visiveis)
    paineis.esquerda("##painel_de_estatisticas", p.painel, {10, 10, 10}, 220.0f, [] {});
}

}  // namespace qor::app

/*
 * Divides the display into docked ImGui windows by shrinking one rectangle, min_ to max_. Each
 * edge panel is drawn against the current rectangle and then moves one of its sides inward, so the
 * order of calls decides the layout: a side panel placed after a top bar starts below it. central
 * fills whatever remains without shrinking it, and so belongs after the edges.
 */
#include "qor-app/tela/paineis.hpp"

#include <imgui_internal.h>

#include <cfloat>

namespace qor::app {

namespace {

constexpr ImGuiWindowFlags kPainel = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// Begins the panel's window with its fill and margins; false when nothing
// needs drawing.
bool abrir(const char* id, ImU32 fundo, Margens m, ImGuiWindowFlags extra) {
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fundo);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m.lados, m.cima));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  bool aberto = ImGui::Begin(id, nullptr, kPainel | extra);
  // Begin has already applied these styles to the window; popping them here keeps them from
  // reaching the contents. The caller must still call End, even when this returns false.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
  return aberto;
}

}  // namespace

Paineis::Paineis() : min_(0, 0), max_(ImGui::GetIO().DisplaySize) {}

float Paineis::faixa(const char* id, ImU32 fundo, Margens m, bool em_cima, const std::function<void()>& conteudo) {
  float largura = max_.x - min_.x;
  // Equal minimum and maximum widths fix the width and leave the height to the contents.
  ImGui::SetNextWindowSizeConstraints(ImVec2(largura, 0), ImVec2(largura, FLT_MAX));
  // For a bottom panel the pivot (0, 1) pins the lower edge to max_.y, so it grows upward.
  ImGui::SetNextWindowPos(em_cima ? min_ : ImVec2(min_.x, max_.y), ImGuiCond_Always,
                          em_cima ? ImVec2(0, 0) : ImVec2(0, 1));
  float altura = 0;
  if (abrir(id, fundo, m, ImGuiWindowFlags_AlwaysAutoResize)) {
    conteudo();
    // The toolkit already puts its item spacing before this Dummy, so that is subtracted: a margin
    // of 10 with a spacing of 4 needs a Dummy of 6.
    ImGui::Dummy(ImVec2(0, m.baixo - ImGui::GetStyle().ItemSpacing.y));
  }
  // Read before End, while this is still the current window.
  altura = ImGui::GetCurrentWindow()->Size.y;
  ImGui::End();
  return altura;
}

void Paineis::topo(const char* id, ImU32 fundo, Margens m, const std::function<void()>& conteudo) {
  min_.y += faixa(id, fundo, m, true, conteudo);
}

void Paineis::base(const char* id, ImU32 fundo, Margens m, const std::function<void()>& conteudo) {
  max_.y -= faixa(id, fundo, m, false, conteudo);
}

void Paineis::lateral(const char* id, ImU32 fundo, Margens m, ImVec2 canto, float largura,
                      const std::function<void()>& conteudo) {
  ImGui::SetNextWindowPos(canto);
  ImGui::SetNextWindowSize(ImVec2(largura, max_.y - min_.y));
  if (abrir(id, fundo, m, 0)) conteudo();
  ImGui::End();
}

void Paineis::esquerda(const char* id, ImU32 fundo, Margens m, float largura, const std::function<void()>& conteudo) {
  lateral(id, fundo, m, min_, largura, conteudo);
  min_.x += largura;
}

void Paineis::direita(const char* id, ImU32 fundo, Margens m, float largura, const std::function<void()>& conteudo) {
  lateral(id, fundo, m, ImVec2(max_.x - largura, min_.y), largura, conteudo);
  max_.x -= largura;
}

void Paineis::central(const char* id, ImU32 fundo, Margens m, const std::function<void()>& conteudo) {
  ImGui::SetNextWindowPos(min_);
  ImGui::SetNextWindowSize(ImVec2(max_.x - min_.x, max_.y - min_.y));
  if (abrir(id, fundo, m, 0)) conteudo();
  ImGui::End();
}

}  // namespace qor::app

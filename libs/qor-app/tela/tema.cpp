#include "qor-app/tela/tema.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/paleta.hpp"

namespace qor::app {

namespace {

bool escuro_em_vigor = false;

void colorir(ImGuiStyle& s, const Paleta& p, bool escuro) {
  auto c = [&](ImGuiCol i, ImU32 cor) { s.Colors[i] = para_vec4(cor); };
  c(ImGuiCol_Text, p.texto);
  c(ImGuiCol_TextDisabled, p.texto_fraco);
  c(ImGuiCol_WindowBg, p.painel);
  c(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  c(ImGuiCol_PopupBg, p.janela);
  c(ImGuiCol_Border, p.borda);
  c(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
  // Text fields and other frames are the inactive widget; their hovered and
  // pressed states share the buttons' fills.
  c(ImGuiCol_FrameBg, p.superficie);
  c(ImGuiCol_FrameBgHovered, p.superficie_realcada);
  c(ImGuiCol_FrameBgActive, p.superficie_pressionada);
  c(ImGuiCol_Button, p.superficie);
  c(ImGuiCol_ButtonHovered, p.superficie_realcada);
  c(ImGuiCol_ButtonActive, p.superficie_pressionada);
  c(ImGuiCol_TitleBg, p.painel);
  c(ImGuiCol_TitleBgActive, p.painel);
  c(ImGuiCol_TitleBgCollapsed, p.painel);
  c(ImGuiCol_MenuBarBg, p.painel);
  c(ImGuiCol_ScrollbarBg, IM_COL32(0, 0, 0, 0));
  c(ImGuiCol_ScrollbarGrab, p.borda_forte);
  c(ImGuiCol_ScrollbarGrabHovered, p.texto_fraco);
  c(ImGuiCol_ScrollbarGrabActive, p.destaque);
  c(ImGuiCol_CheckMark, p.destaque);
  c(ImGuiCol_SliderGrab, p.destaque);
  c(ImGuiCol_SliderGrabActive, p.destaque);
  ImU32 selecao = esmaecer(p.destaque, escuro ? 0.45f : 0.30f);
  c(ImGuiCol_Header, selecao);
  c(ImGuiCol_HeaderHovered, p.superficie_realcada);
  c(ImGuiCol_HeaderActive, p.superficie_pressionada);
  c(ImGuiCol_TextSelectedBg, selecao);
  c(ImGuiCol_Separator, p.borda);
  c(ImGuiCol_SeparatorHovered, p.destaque);
  c(ImGuiCol_SeparatorActive, p.destaque);
  c(ImGuiCol_Tab, p.superficie);
  c(ImGuiCol_TabHovered, p.superficie_realcada);
  c(ImGuiCol_TabActive, p.superficie_pressionada);
  c(ImGuiCol_TabUnfocused, p.superficie);
  c(ImGuiCol_TabUnfocusedActive, p.superficie_pressionada);
  c(ImGuiCol_TableHeaderBg, p.painel);
  c(ImGuiCol_TableBorderStrong, p.borda_forte);
  c(ImGuiCol_TableBorderLight, p.borda);
  c(ImGuiCol_TableRowBgAlt, escuro ? rgb(0x181F29) : rgb(0xF4F7FA));  // the faint background
  c(ImGuiCol_NavHighlight, p.destaque);
  c(ImGuiCol_DragDropTarget, p.destaque);
}

}  // namespace

void aplicar_tema(bool escuro) {
  ImGuiStyle s;
  if (escuro)
    ImGui::StyleColorsDark(&s);
  else
    ImGui::StyleColorsLight(&s);
  colorir(s, Paleta::de(escuro), escuro);
  s.WindowBorderSize = 1.0f;
  s.ChildBorderSize = 1.0f;
  s.PopupBorderSize = 1.0f;
  s.FrameBorderSize = 1.0f;
  s.WindowRounding = 12.0f;
  s.ChildRounding = 12.0f;
  s.PopupRounding = 8.0f;
  s.FrameRounding = 7.0f;
  s.GrabRounding = 7.0f;
  s.TabRounding = 7.0f;
  s.ScrollbarRounding = 7.0f;
  s.WindowPadding = ImVec2(16, 16);
  s.ItemSpacing = ImVec2(7, 6);
  s.ItemInnerSpacing = ImVec2(6, 6);
  s.IndentSpacing = 16.0f;
  s.GrabMinSize = 12.0f;
  // The toolkit has one padding for every framed widget: 10 across, and down
  // whatever brings a body-text widget to the minimum height of 26.
  s.FramePadding = ImVec2(10, std::max(5.0f, (26.0f - 13.0f) / 2.0f));
  s.WindowMinSize = ImVec2(32, 32);
  ImGui::GetStyle() = s;
  escuro_em_vigor = escuro;
}

bool estilo_escuro() { return escuro_em_vigor; }

void cabecalho_de_secao(const char* texto) {
  const Paleta& p = Paleta::atual();
  ImVec2 canto = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(4, 17));
  if (ImGui::IsItemVisible())
    ImGui::GetWindowDrawList()->AddRectFilled(canto, ImVec2(canto.x + 4, canto.y + 17), p.destaque, 2.0f);
  ImGui::SameLine(0, 2);
  if (fontes().cabecalho) ImGui::PushFont(fontes().cabecalho);
  ImGui::PushStyleColor(ImGuiCol_Text, p.texto);
  ImGui::TextUnformatted(texto);
  ImGui::PopStyleColor();
  if (fontes().cabecalho) ImGui::PopFont();
  ImGui::Dummy(ImVec2(0, 6));
}

namespace {

// `fixo`: the fill stays the same under the pointer and while pressed.
bool botao(const char* texto, ImU32 rotulo, ImU32 fundo, bool fixo, float borda, ImU32 cor_da_borda, ImVec2 minimo,
           ImFont* fonte) {
  if (fonte) ImGui::PushFont(fonte);
  ImGui::PushStyleColor(ImGuiCol_Text, rotulo);
  ImGui::PushStyleColor(ImGuiCol_Button, fundo);
  ImGui::PushStyleColor(ImGuiCol_Border, cor_da_borda);
  if (fixo) {
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fundo);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, fundo);
  }
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, borda);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7.0f);
  ImVec2 texto_ = ImGui::CalcTextSize(texto, nullptr, true);
  ImVec2 pad = ImGui::GetStyle().FramePadding;
  ImVec2 tamanho(std::max(minimo.x, texto_.x + 2 * pad.x), std::max(minimo.y, texto_.y + 2 * pad.y));
  bool clicado = ImGui::Button(texto, tamanho);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(fixo ? 5 : 3);
  if (fonte) ImGui::PopFont();
  return clicado;
}

bool desabilitado() { return (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

}  // namespace

bool botao_primario(const char* texto) {
  const Paleta& p = Paleta::atual();
  ImU32 fundo = p.destaque;
  if (desabilitado()) {
    // The disabled look already dims everything by the style's alpha; the
    // fill makes up the rest of the half strength.
    fundo = esmaecer(p.destaque, 0.5f / ImGui::GetStyle().Alpha);
  }
  return botao(texto, p.sobre_destaque, fundo, true, ImGui::GetStyle().FrameBorderSize, ImGui::GetColorU32(ImGuiCol_Border),
               ImVec2(96, 32), fontes().primario);
}

bool botao_secundario(const char* texto) {
  const Paleta& p = Paleta::atual();
  return botao(texto, p.texto, p.superficie, false, 1.0f, p.borda_forte, ImVec2(0, 32), fontes().botao);
}

bool botao_da_barra(const char* texto) {
  const Paleta& p = Paleta::atual();
  return botao(texto, p.texto, p.superficie, false, 0.0f, p.borda, ImVec2(0, 28), fontes().botao);
}

}  // namespace qor::app

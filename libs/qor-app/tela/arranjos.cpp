#include "qor-app/tela/arranjos.hpp"

#include <imgui_internal.h>

#include <chrono>
#include <cmath>

#include "qor-app/tela/paleta.hpp"

namespace qor::app {

namespace {
constexpr float kMargemDoCartao = 12.0f;
}

void comecar_cartao() {
  ImDrawList* lista = ImGui::GetWindowDrawList();
  lista->ChannelsSplit(2);
  lista->ChannelsSetCurrent(1);
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(0, kMargemDoCartao - ImGui::GetStyle().ItemSpacing.y));
  ImGui::Indent(kMargemDoCartao);
}

void terminar_cartao() {
  ImGui::Unindent(kMargemDoCartao);
  ImGui::Dummy(ImVec2(0, kMargemDoCartao - ImGui::GetStyle().ItemSpacing.y));
  ImGui::EndGroup();
  ImVec2 min = ImGui::GetItemRectMin();
  ImVec2 max = ImGui::GetItemRectMax();
  max.x += kMargemDoCartao;
  const Paleta& p = Paleta::atual();
  ImDrawList* lista = ImGui::GetWindowDrawList();
  lista->ChannelsSetCurrent(0);
  lista->AddRectFilled(min, max, p.janela, 10.0f);
  lista->AddRect(min, max, p.borda, 10.0f, 0, 1.0f);
  lista->ChannelsMerge();
}

void seguir_na_linha(float largura) {
  float direita = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  float depois_do_ultimo = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
  if (depois_do_ultimo + largura <= direita) ImGui::SameLine();
}

LinhaDaDireita::LinhaDaDireita()
    : direita_(ImGui::GetWindowContentRegionMax().x), y_(ImGui::GetCursorPosY()) {}

void LinhaDaDireita::proximo(float largura, float espaco) {
  direita_ -= largura;
  ImGui::SetCursorPos(ImVec2(direita_, y_));
  direita_ -= espaco;
}

void girador(float raio, Relogio::time_point agora, Redesenho& redesenho) {
  ImVec2 canto = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(raio * 2, raio * 2));
  double s = std::chrono::duration<double>(agora.time_since_epoch()).count();
  float inicio = static_cast<float>(std::fmod(s * 6.0, 2 * IM_PI));
  ImDrawList* lista = ImGui::GetWindowDrawList();
  lista->PathArcTo(ImVec2(canto.x + raio, canto.y + raio), raio - 1.5f, inicio, inicio + IM_PI * 1.5f, 24);
  lista->PathStroke(Paleta::atual().destaque, 0, 2.5f);
  redesenho.pedir_ate(agora + std::chrono::milliseconds(16));
}

void dica(const char* texto) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", texto);
}

}  // namespace qor::app

#include "qor-app/tela/barras.hpp"

#include <imgui_internal.h>

#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/paleta.hpp"
#include "qor-app/tela/tema.hpp"
#include "qor-app/tela/traducao.hpp"

namespace qor::app {

namespace {

// Text at a size other than its font's own, in one colour.
void texto_em(ImFont* fonte, float tamanho, ImU32 cor, const char* texto) {
  ImVec2 pos = ImGui::GetCursorScreenPos();
  ImVec2 medida = fonte->CalcTextSizeA(tamanho, FLT_MAX, 0, texto);
  ImGui::GetWindowDrawList()->AddText(fonte, tamanho, pos, cor, texto);
  ImGui::Dummy(medida);
}

void linha_voltar_para_a_sessao(bool& inicio_sobre_a_sessao) {
  if (botao_da_barra(traduzir("‹ Voltar para a sessão"))) inicio_sobre_a_sessao = false;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", traduzir("A sessão continua aberta"));
}

void marca(const Paleta& p) {
  ImVec2 canto = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(30, 30));
  ImDrawList* lista = ImGui::GetWindowDrawList();
  lista->AddRectFilled(canto, ImVec2(canto.x + 30, canto.y + 30), p.destaque, 8.0f);
  ImFont* fonte = fontes().titulo ? fontes().titulo : ImGui::GetFont();
  ImVec2 letra = fonte->CalcTextSizeA(20, FLT_MAX, 0, "q");
  lista->AddText(fonte, 20, ImVec2(canto.x + (30 - letra.x) / 2, canto.y + (30 - letra.y) / 2), p.sobre_destaque, "q");
  ImGui::SameLine(0, 4);
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(0, 1));
  texto_em(fonte, 20, p.texto, "Qor Bridge");
  texto_em(fontes().corpo ? fontes().corpo : ImGui::GetFont(), 12, p.texto_fraco,
           "Acesso remoto seguro — como estar na frente da máquina");
  ImGui::EndGroup();
}

// Right to left from the bar's right edge: the gear, then the state text.
void estado_e_configuracoes(const CamposDaBarraSuperior& c, float topo, float altura) {
  ImFont* fonte = fontes().corpo ? fontes().corpo : ImGui::GetFont();
  const char* estado = texto_da_conexao(c.conexao);
  ImVec2 engrenagem = fonte->CalcTextSizeA(18, FLT_MAX, 0, "⚙");
  ImVec2 medida_estado = ImGui::CalcTextSize(estado);
  float direita = ImGui::GetWindowContentRegionMax().x;
  float x_engrenagem = direita - engrenagem.x;
  ImGui::SetCursorPos(ImVec2(x_engrenagem, topo + (altura - engrenagem.y) / 2));
  ImVec2 pos = ImGui::GetCursorScreenPos();
  if (ImGui::InvisibleButton("##configuracoes", engrenagem)) c.mostrar_configuracoes = !c.mostrar_configuracoes;
  bool sobre = ImGui::IsItemHovered();
  ImGui::GetWindowDrawList()->AddText(fonte, 18, pos, Paleta::atual().texto, "⚙");
  if (sobre) ImGui::SetTooltip("%s", traduzir("Configurações"));
  ImGui::SetCursorPos(ImVec2(x_engrenagem - 6 - medida_estado.x, topo + (altura - medida_estado.y) / 2));
  ImGui::PushStyleColor(ImGuiCol_Text, cor_da_conexao(c.conexao));
  ImGui::TextUnformatted(estado);
  ImGui::PopStyleColor();
}

}  // namespace

const char* texto_da_conexao(EstadoDaConexao e) {
  if (e.registrado) return "● conectado";
  if (e.conectando) return "● conectando…";
  return "● sem conexão";
}

ImU32 cor_da_conexao(EstadoDaConexao e) {
  const Paleta& p = Paleta::atual();
  if (e.registrado) return p.sucesso;
  if (e.conectando) return p.aviso;
  return p.texto_fraco;
}

void barra_superior(CamposDaBarraSuperior c) {
  const Paleta& p = Paleta::atual();
  if (c.inicio_sobre_a_sessao) {
    linha_voltar_para_a_sessao(c.inicio_sobre_a_sessao);
    ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
  }
  float topo = ImGui::GetCursorPosY();
  marca(p);
  float altura = ImGui::GetItemRectSize().y;
  ImVec2 depois = ImGui::GetCursorPos();
  estado_e_configuracoes(c, topo, std::max(altura, 30.0f));
  ImGui::SetCursorPos(depois);
}

void barra_de_status(EstadoDaConexao conexao, const std::string& status) {
  const Paleta& p = Paleta::atual();
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  ImVec2 canto = ImGui::GetCursorScreenPos();
  float linha = ImGui::GetTextLineHeight();
  ImGui::Dummy(ImVec2(9, linha));
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(canto.x + 4.5f, canto.y + linha / 2), 4.0f,
                                              cor_da_conexao(conexao));
  ImGui::SameLine(0, 2);
  ImGui::PushStyleColor(ImGuiCol_Text, p.texto_fraco);
  ImGui::TextUnformatted(traduzir("status"));
  ImGui::PopStyleColor();
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, p.texto);
  ImGui::TextUnformatted(status.data(), status.data() + status.size());
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
}

void alternador_da_barra(ImVec2 area_min, ImVec2 area_max, bool& barra_visivel) {
  float centro = (area_min.x + area_max.x) / 2;
  ImGui::SetNextWindowPos(ImVec2(centro - 38, area_min.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::Begin(kAlternadorDaBarra, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNav);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImVec2 canto = ImGui::GetCursorScreenPos();
  if (ImGui::InvisibleButton("##alternar", ImVec2(76, 14))) barra_visivel = !barra_visivel;
  bool sobre = ImGui::IsItemHovered();
  ImDrawList* lista = ImGui::GetWindowDrawList();
  lista->AddRectFilled(canto, ImVec2(canto.x + 76, canto.y + 14), sobre ? Paleta::atual().destaque : IM_COL32(0, 0, 0, 150),
                       6.0f, ImDrawFlags_RoundCornersBottom);
  const char* seta = barra_visivel ? "⌃" : "⌄";
  ImFont* fonte = ImGui::GetFont();
  ImVec2 medida = fonte->CalcTextSizeA(14, FLT_MAX, 0, seta);
  lista->AddText(fonte, 14, ImVec2(canto.x + (76 - medida.x) / 2, canto.y + (14 - medida.y) / 2),
                 IM_COL32(0xF0, 0xF0, 0xF0, 0xFF), seta);
  if (sobre) ImGui::SetTooltip("%s", barra_visivel ? traduzir("Esconder a barra") : traduzir("Mostrar a barra"));
  ImGui::End();
  ImGui::PopStyleVar(3);
}

}  // namespace qor::app

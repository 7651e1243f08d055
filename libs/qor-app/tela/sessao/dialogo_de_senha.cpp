#include "qor-app/tela/sessao/dialogo_de_senha.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <sodium.h>

#include <string>

#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/paleta.hpp"
#include "qor-app/tela/tema.hpp"
#include "qor-app/tela/traducao.hpp"

namespace qor::app {

RespostaDoDialogo dialogo_de_senha(proto::PeerId peer, SenhaDigitada& senha) {
  const Paleta& p = Paleta::atual();
  RespostaDoDialogo resposta;
  ImVec2 tela = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(tela.x / 2, tela.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, p.janela);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24, 24));
  ImGui::Begin("##dialogo_de_senha", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::Dummy(ImVec2(380, 0));
  ImFont* titulo = fontes().titulo ? fontes().titulo : ImGui::GetFont();
  const char* cabecalho = traduzir("Esta máquina pede senha");
  ImVec2 pos = ImGui::GetCursorScreenPos();
  ImVec2 medida = titulo->CalcTextSizeA(19, FLT_MAX, 0, cabecalho);
  ImGui::GetWindowDrawList()->AddText(titulo, 19, pos, p.texto, cabecalho);
  ImGui::Dummy(medida);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PushFont(fontes().pequeno ? fontes().pequeno : ImGui::GetFont());
  ImGui::PushStyleColor(ImGuiCol_Text, p.texto_fraco);
  std::string quem = std::string(traduzir("Senha do acesso não-assistido de")) + " " + peer.formatado();
  ImGui::TextUnformatted(quem.c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::SetNextItemWidth(-FLT_MIN);
  bool ativo = ImGui::GetActiveID() == ImGui::GetID("##senha");
  if (!ativo && senha.empty()) ImGui::SetKeyboardFocusHere();
  if (ImGui::InputTextWithHint("##senha", traduzir("senha"), senha.buffer(), SenhaDigitada::kCapacidade,
                               ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue))
    resposta.confirmar = true;
  ImGui::Dummy(ImVec2(0, 10));
  if (botao_primario(traduzir("Conectar"))) resposta.confirmar = true;
  ImGui::SameLine(0, 6);
  if (botao_secundario(traduzir("Cancelar"))) resposta.cancelar = true;
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  return resposta;
}

void apagar_edicao_do_toolkit() {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return;
  ImGuiInputTextState& s = g->InputTextState;
  // Up to the capacity: a shorter text leaves an older one behind it.
  if (s.TextW.Data) sodium_memzero(s.TextW.Data, static_cast<std::size_t>(s.TextW.Capacity) * sizeof(ImWchar));
  if (s.TextA.Data) sodium_memzero(s.TextA.Data, static_cast<std::size_t>(s.TextA.Capacity));
  if (s.InitialTextA.Data) sodium_memzero(s.InitialTextA.Data, static_cast<std::size_t>(s.InitialTextA.Capacity));
  sodium_memzero(&s.Stb, sizeof(s.Stb));
  s.CurLenW = s.CurLenA = 0;
  bool era_o_ativo = s.ID != 0 && g->ActiveId == s.ID;
  // A new activation starts over from the caller's buffer.
  s.ID = 0;
  if (era_o_ativo) ImGui::ClearActiveID();
}

}  // namespace qor::app

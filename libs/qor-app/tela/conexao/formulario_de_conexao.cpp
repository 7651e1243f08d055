#include "qor-app/tela/conexao/formulario_de_conexao.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "qor-app/tela/arranjos.hpp"
#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/tema.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-base/unicode.hpp"

namespace qor::app {

namespace {

std::optional<proto::PeerId> ler_id(const std::string& texto) {
  auto id = proto::PeerId::from_str(unicode::aparar(texto));
  if (!id) return std::nullopt;
  return *id;
}

// Grows the bound string as the person types.
int crescer(ImGuiInputTextCallbackData* dados) {
  if (dados->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(dados->UserData);
    s->resize(static_cast<std::size_t>(dados->BufTextLen));
    dados->Buf = s->data();
  }
  return 0;
}

bool campo_de_id(std::string& texto, float largura) {
  // The 20-point digits are the monospace face scaled up: the atlas holds it
  // at one size only.
  ImGui::PushFont(fontes().mono);
  ImGui::SetWindowFontScale(20.0f / 12.5f);
  ImGui::SetNextItemWidth(largura);
  texto.reserve(16);
  const bool mudou = ImGui::InputTextWithHint("##id", "000 000 000", texto.data(), texto.capacity() + 1,
                                              ImGuiInputTextFlags_CallbackResize, crescer, &texto);
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  return mudou;
}

}  // namespace

bool formulario_de_conexao(Aplicativo& app, bool pode_conectar) {
  bool conectar = false;
  const float largura_do_id = std::max(160.0f, ImGui::GetContentRegionAvail().x - 360.0f);

  const bool id_mudou = campo_de_id(app.id_digitado, largura_do_id);
  const bool id_saiu = ImGui::IsItemDeactivated();
  if (!app.foco_inicial_feito) {
    app.foco_inicial_feito = true;
    ImGui::SetKeyboardFocusHere(-1);
  }
  // A password never follows the person to another machine.
  if (id_mudou && app.senha_digitada_para && ler_id(app.id_digitado) != app.senha_digitada_para) {
    app.senha_digitada.apagar();
    app.senha_digitada_para.reset();
  }

  ImGui::SameLine();
  if (app.focar_senha) {
    app.focar_senha = false;
    ImGui::SetKeyboardFocusHere();
  }
  ImGui::SetNextItemWidth(144);
  const bool senha_mudou =
      ImGui::InputTextWithHint("##senha", traduzir("senha (se souber)"), app.senha_digitada.buffer(),
                               SenhaDigitada::kCapacidade, ImGuiInputTextFlags_Password);
  const bool senha_saiu = ImGui::IsItemDeactivated();
  dica(traduzir("Só quem configurou senha fixa na outra máquina precisa preencher."));
  if (senha_mudou) app.senha_digitada_para = ler_id(app.id_digitado);

  if ((id_saiu || senha_saiu) &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
    conectar = true;

  ImGui::SameLine();
  ImGui::BeginDisabled(!pode_conectar);
  if (botao_primario(traduzir("Conectar"))) conectar = true;
  ImGui::EndDisabled();
  return conectar;
}

std::optional<proto::PeerId> cartao_de_conexao(Aplicativo& app) {
  const std::string aparado{unicode::aparar(app.id_digitado)};
  const auto id = ler_id(app.id_digitado);
  const bool pode_conectar = id && app.id_registrado;

  comecar_cartao();
  const bool conectar = formulario_de_conexao(app, pode_conectar);
  terminar_cartao();

  if (!conectar) return std::nullopt;
  if (pode_conectar) return id;
  // A valid ID while not registered, or a blank field, does nothing.
  if (!id && !aparado.empty())
    app.notificar(std::string(traduzir("ID inválido")) + ": \"" + aparado + "\"", TipoDeNotificacao::Erro);
  return std::nullopt;
}

}  // namespace qor::app

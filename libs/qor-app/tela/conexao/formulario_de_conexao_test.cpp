#include "qor-app/tela/conexao/formulario_de_conexao.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qor-app/tela/testes/quadros_sem_janela.hpp"

namespace qor::app {
namespace {

class FormularioDeConexao : public ::testing::Test {
 protected:
  FormularioDeConexao() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 1;
    io.KeyMap[ImGuiKey_Tab] = 2;
    io.KeyMap[ImGuiKey_Backspace] = 3;
  }
  // Down for one frame, up for the next.
  void tecla(ImGuiKey_ tecla) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[io.KeyMap[tecla]] = true;
    quadro();
    io.KeysDown[io.KeyMap[tecla]] = false;
    quadro();
  }
  void quadro() {
    q.quadro([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1000, 200});
      ImGui::Begin("inicio");
      if (auto peer = cartao_de_conexao(app)) abertos.push_back(*peer);
      ImGui::End();
    });
  }
  // The first frame gives the ID field the focus; characters then go to it.
  void digitar(const char* texto) {
    ImGui::GetIO().AddInputCharactersUTF8(texto);
    quadro();
  }
  void enter() { tecla(ImGuiKey_Enter); }
  void apagar_id() {
    for (std::size_t i = app.id_digitado.size(); i > 0; --i) tecla(ImGuiKey_Backspace);
  }
  void focar_id() {
    quadro();
    quadro();
  }

  testes::QuadrosSemJanela q;
  Aplicativo app;
  std::vector<proto::PeerId> abertos;
};

TEST_F(FormularioDeConexao, EnterDecidesByTheIdAndTheRegistration) {
  struct Caso {
    const char* digitado;
    bool registrado;
    bool abre;
    const char* aviso;  // the Erro notice expected, or none
  };
  const Caso casos[] = {
      {"123 456 789", true, true, nullptr},
      {"123-456-789", true, true, nullptr},
      {"123456789", false, false, nullptr},
      {"12345678", true, false, "ID inválido: \"12345678\""},
      {"  abc ", true, false, "ID inválido: \"abc\""},
      {"   ", true, false, nullptr},
  };
  for (const auto& c : casos) {
    app = Aplicativo{};
    abertos.clear();
    if (c.registrado) app.id_registrado = *proto::PeerId::from_str("987654321");
    focar_id();
    digitar(c.digitado);
    EXPECT_EQ(app.id_digitado, c.digitado);
    enter();
    if (c.abre) {
      ASSERT_EQ(abertos.size(), 1u) << c.digitado;
      EXPECT_EQ(abertos[0], *proto::PeerId::from_str("123456789"));
    } else {
      EXPECT_TRUE(abertos.empty()) << c.digitado;
    }
    if (c.aviso) {
      ASSERT_EQ(app.notificacoes.size(), 1u) << c.digitado;
      EXPECT_EQ(app.notificacoes[0].texto, c.aviso);
      EXPECT_EQ(app.notificacoes[0].tipo, TipoDeNotificacao::Erro);
    } else {
      EXPECT_TRUE(app.notificacoes.empty()) << c.digitado;
    }
  }
}

TEST_F(FormularioDeConexao, ThePasswordNeverFollowsToAnotherMachine) {
  focar_id();
  digitar("123456789");
  // Tab moves to the password field.
  tecla(ImGuiKey_Tab);
  digitar("segredo");
  EXPECT_EQ(app.senha_digitada.texto(), "segredo");
  EXPECT_EQ(app.senha_digitada_para, *proto::PeerId::from_str("123456789"));

  // Back to the ID (shift-tab) and another machine typed: the password goes.
  ImGui::GetIO().KeyShift = true;
  tecla(ImGuiKey_Tab);
  ImGui::GetIO().KeyShift = false;
  apagar_id();
  digitar("111222333");
  EXPECT_EQ(app.id_digitado, "111222333");
  EXPECT_TRUE(app.senha_digitada.empty());
  EXPECT_FALSE(app.senha_digitada_para);
}

}  // namespace
}  // namespace qor::app

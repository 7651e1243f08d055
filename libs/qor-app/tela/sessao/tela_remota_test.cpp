#include "qor-app/tela/sessao/tela_remota.hpp"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "qor-app/tela/sessao/entrada_da_janela.hpp"
#include "qor-app/tela/testes/quadros_sem_janela.hpp"
#include "qor-app/tela/testes/sessao_de_teste.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"

namespace qor::app {
namespace {

using proto::InputEvent;
using proto::Key;

InputEvent tecla(Key k, bool p) { return {InputEvent::Key{k, p}}; }

TEST(Geometria, RealSizeShrinksCentresAndSnapsButNeverEnlarges) {
  float escala = 0;
  Retangulo r = retangulo_da_imagem(kTamanhoReal, {{0, 0}, {1000, 1000}}, 1920, 1080, 1.0f, &escala);
  EXPECT_FLOAT_EQ(r.min.x, 0);
  EXPECT_FLOAT_EQ(r.min.y, 219);  // 218.75 on a whole pixel
  EXPECT_FLOAT_EQ(r.tamanho().x, 1000);
  EXPECT_FLOAT_EQ(r.tamanho().y, 563);  // 562.5, half away from zero
  EXPECT_NEAR(escala, 1000.0f / 1920, 1e-6);
  r = retangulo_da_imagem(kTamanhoReal, {{10, 20}, {3010, 3020}}, 1920, 1080, 1.0f, &escala);
  EXPECT_FLOAT_EQ(r.tamanho().x, 1920);
  EXPECT_FLOAT_EQ(r.tamanho().y, 1080);
  EXPECT_FLOAT_EQ(r.min.x, 10 + (3000 - 1920) / 2);
  EXPECT_FLOAT_EQ(escala, 1.0f);
  // Two physical pixels per point: the natural size is half in points.
  r = retangulo_da_imagem(kTamanhoReal, {{0, 0}, {2000, 2000}}, 1920, 1080, 2.0f, &escala);
  EXPECT_FLOAT_EQ(r.tamanho().x, 960);
  EXPECT_FLOAT_EQ(escala, 1.0f);
}

TEST(Geometria, ProportionFitsAndFillStretches) {
  Retangulo r = retangulo_da_imagem(kAProporcao, {{0, 0}, {1000, 1000}}, 1920, 1080, 1.0f, nullptr);
  EXPECT_FLOAT_EQ(r.tamanho().x, 1000);
  EXPECT_FLOAT_EQ(r.tamanho().y, 562.5f);
  EXPECT_FLOAT_EQ(r.min.y, 218.75f);
  r = retangulo_da_imagem(kAProporcao, {{0, 0}, {400, 100}}, 1920, 1080, 1.0f, nullptr);
  EXPECT_NEAR(r.tamanho().x, 100 * 1920.0f / 1080, 1e-3);
  EXPECT_FLOAT_EQ(r.tamanho().y, 100);
  r = retangulo_da_imagem(kPreencher, {{5, 6}, {700, 800}}, 1920, 1080, 1.0f, nullptr);
  EXPECT_FLOAT_EQ(r.min.x, 5);
  EXPECT_FLOAT_EQ(r.max.y, 800);
}

TEST(Geometria, TheEdgesOfThePictureMapToZeroAndToTheFullSize) {
  Retangulo r{{100, 50}, {1100, 612.5f}};
  EXPECT_EQ(ponto_remoto({1100, 300}, r, 1920, 1080).x, 1920);
  EXPECT_EQ(ponto_remoto({100, 50}, r, 1920, 1080).x, 0);
  EXPECT_EQ(ponto_remoto({100, 50}, r, 1920, 1080).y, 0);
  EXPECT_EQ(ponto_remoto({600, 331.25f}, r, 1920, 1080).x, 960);
  EXPECT_EQ(para_i32(std::nanf("")), 0);
  EXPECT_EQ(para_i32(3e9f), INT32_MAX);
  EXPECT_EQ(para_i32(-2.7f), -2);
}

// The window's own events of one frame, converted with Raw Input silent.
std::vector<InputEvent> converter(std::vector<EventoDeEntrada> eventos, bool chat = false, bool raw = false,
                                  bool dentro = true) {
  std::vector<InputEvent> saida;
  converter_eventos_da_janela(eventos, chat, raw, dentro, saida);
  return saida;
}

TEST(EventosDaJanela, KeysTextButtonsAndTheWheelOfOneFrame) {
  using namespace entrada;
  struct Caso {
    const char* nome;
    std::vector<EventoDeEntrada> eventos;
    bool chat, raw, dentro;
    std::vector<InputEvent> esperado;
  };
  const std::vector<Caso> casos = {
      {"a letter: its text and the release",
       {Tecla{GLFW_KEY_A, 38, GLFW_PRESS, 0}, Caractere{'a'}, Tecla{GLFW_KEY_A, 38, GLFW_RELEASE, 0}},
       false, false, true, {{InputEvent::Text{"a"}}, tecla(Key::KeyA, false)}},
      {"with Raw Input delivering only the release",
       {Tecla{GLFW_KEY_A, 38, GLFW_PRESS, 0}, Caractere{'a'}, Tecla{GLFW_KEY_A, 38, GLFW_RELEASE, 0}},
       false, true, true, {tecla(Key::KeyA, false)}},
      {"a letter's repeat is text only",
       {Tecla{GLFW_KEY_A, 38, GLFW_REPEAT, 0}, Caractere{'a'}}, false, false, true, {{InputEvent::Text{"a"}}}},
      {"an arrow's repeat presses again",
       {Tecla{GLFW_KEY_LEFT, 113, GLFW_REPEAT, 0}}, false, false, true, {tecla(Key::ArrowLeft, true)}},
      {"Ctrl+C goes whole on C's release",
       {Tecla{GLFW_KEY_C, 54, GLFW_PRESS, GLFW_MOD_CONTROL}, Tecla{GLFW_KEY_C, 54, GLFW_RELEASE, GLFW_MOD_CONTROL}},
       false, false, true, {tecla(Key::KeyC, true), tecla(Key::KeyC, false)}},
      {"unmapped keys are dropped", {Tecla{GLFW_KEY_F13, 191, GLFW_PRESS, 0}, Tecla{GLFW_KEY_LEFT_CONTROL, 37, GLFW_PRESS, 2}},
       false, false, true, {}},
      {"the chat field keeps presses and text", {Tecla{GLFW_KEY_ENTER, 36, GLFW_PRESS, 0}, Caractere{'x'},
                                                 Tecla{GLFW_KEY_ENTER, 36, GLFW_RELEASE, 0}},
       true, false, true, {tecla(Key::Enter, false)}},
      {"a button pressed outside the picture is released only",
       {BotaoDoMouse{GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0}, BotaoDoMouse{GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0}},
       false, false, false, {{InputEvent::MouseButton{proto::MouseButton::Right, false}}}},
      {"side buttons", {BotaoDoMouse{GLFW_MOUSE_BUTTON_4, GLFW_PRESS, 0}, BotaoDoMouse{GLFW_MOUSE_BUTTON_5, GLFW_PRESS, 0}},
       false, false, true,
       {{InputEvent::MouseButton{proto::MouseButton::Back, true}},
        {InputEvent::MouseButton{proto::MouseButton::Forward, true}}}},
      {"focus changes release everything", {Foco{false}}, false, false, true, {{InputEvent::ReleaseAll{}}}},
      {"one notch down", {Rolagem{0, -1}}, false, false, false, {{InputEvent::Scroll{0, -1}}}},
      {"one notch sideways", {Rolagem{1, 0}}, false, false, false, {{InputEvent::Scroll{-1, 0}}}},
      {"less than half a line", {Rolagem{0, 0.4}}, false, false, true, {}},
  };
  for (const auto& c : casos) EXPECT_EQ(converter(c.eventos, c.chat, c.raw, c.dentro), c.esperado) << c.nome;
}

// The remote screen in headless frames over an open tab with a picture.
struct TelaRemota : ::testing::Test {
  void SetUp() override {
    s = t.abrir(123456789);
    AbaDeSessao& aba = t.app.aba_ativa;
    aba.textura.emplace(t.texturas, t.texturas->criar(1920, 1080, {}, false), 1920, 1080);
    // The toolkit hovers windows it drew in an earlier frame.
    quadros.ponteiro_em(ImVec2(-1, -1));
    quadro({});
  }
  std::vector<InputEvent> quadro(std::vector<EventoDeEntrada> eventos) {
    Redesenho r;
    Quadro q{quadros.agora, eventos, r, 0};
    quadros.quadro([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1000, 660));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::Begin("##central", nullptr, ImGuiWindowFlags_NoDecoration);
      desenhar_tela_remota(t.app, false, q);
      ImGui::End();
      ImGui::PopStyleVar();
    });
    return s.entradas();
  }
  testes::AmbienteTemporario ambiente;
  testes::AplicativoDeTeste t;
  testes::SessaoFalsa s;
  testes::QuadrosSemJanela quadros;
};

TEST_F(TelaRemota, CtrlCFromTheWindowGivesCtrlDownCDownCUpCtrlUp) {
  using namespace entrada;
  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = true;
  auto a = quadro({Tecla{GLFW_KEY_LEFT_CONTROL, 37, GLFW_PRESS, GLFW_MOD_CONTROL},
                   Tecla{GLFW_KEY_C, 54, GLFW_PRESS, GLFW_MOD_CONTROL}});
  auto b = quadro({Tecla{GLFW_KEY_C, 54, GLFW_RELEASE, GLFW_MOD_CONTROL}});
  io.KeyCtrl = false;
  auto c = quadro({Tecla{GLFW_KEY_LEFT_CONTROL, 37, GLFW_RELEASE, 0}});
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  EXPECT_EQ(a, (std::vector<InputEvent>{tecla(Key::ControlLeft, true), tecla(Key::KeyC, true),
                                        tecla(Key::KeyC, false), tecla(Key::ControlLeft, false)}));
}

TEST_F(TelaRemota, ThePointerOverThePictureMovesTheRemoteOneOnceAPosition) {
  // 1000×660 area, 1920×1080 real size shrunk: 1000×563 from (0, 49).
  quadros.ponteiro_em(ImVec2(500, 330));
  auto a = quadro({});
  ASSERT_EQ(a.size(), 1u);
  auto* m = std::get_if<InputEvent::MouseMove>(&a[0].v);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->x, 960);
  EXPECT_EQ(m->y, 539);  // (330 − 49) ÷ 563 of 1080, toward zero
  EXPECT_TRUE(quadro({}).empty());  // same place: nothing
  quadros.ponteiro_em(ImVec2(500, 5));  // above the picture
  EXPECT_TRUE(quadro({}).empty());
}

TEST_F(TelaRemota, WhileTheLinkIsDownNothingIsQueuedOrSent) {
  t.app.aba_ativa.sessao_ligada->store(false);
  quadros.ponteiro_em(ImVec2(500, 330));
  EXPECT_TRUE(quadro({entrada::Caractere{'x'}}).empty());
  EXPECT_TRUE(t.app.fila_de_entrada.empty());
  t.app.aba_ativa.sessao_ligada->store(true);
  quadros.ponteiro_em(ImVec2(600, 330));
  auto depois = quadro({});
  ASSERT_EQ(depois.size(), 1u);  // only the pointer, where it is now
  EXPECT_TRUE(std::holds_alternative<InputEvent::MouseMove>(depois[0].v));
}

TEST_F(TelaRemota, BeforeThefirstPictureOnlyTheWaitingTextShows) {
  t.app.aba_ativa.textura.reset();
  quadros.ponteiro_em(ImVec2(500, 330));
  EXPECT_TRUE(quadro({entrada::Caractere{'x'}}).empty());
}

}  // namespace
}  // namespace qor::app

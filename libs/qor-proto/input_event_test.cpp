#include "qor-proto/input_event.hpp"

#include <gtest/gtest.h>

#include "qor-proto/depuracao.hpp"
#include "qor-proto/tela_info.hpp"

namespace qor::proto {
namespace {

TEST(InputEvent, forma_de_diagnostico) {
  struct Caso {
    InputEvent evento;
    std::string_view esperado;
  };
  const Caso casos[] = {
      {{InputEvent::MouseMove{10, 20}}, "MouseMove { x: 10, y: 20 }"},
      {{InputEvent::MouseMoveRelativo{1, -1}}, "MouseMoveRelativo { dx: 1, dy: -1 }"},
      {{InputEvent::MouseButton{MouseButton::Left, true}}, "MouseButton { button: Left, pressed: true }"},
      {{InputEvent::MouseButton{MouseButton::Forward, false}}, "MouseButton { button: Forward, pressed: false }"},
      {{InputEvent::Scroll{0, 1}}, "Scroll { dx: 0, dy: 1 }"},
      {{InputEvent::Key{Key::KeyA, false}}, "Key { key: KeyA, pressed: false }"},
      {{InputEvent::Text{"abc"}}, R"(Text { text: "abc" })"},
      {{InputEvent::Text{"a\"b\\c\n\x01"}}, R"(Text { text: "a\"b\\c\n\u{1}" })"},
      {{InputEvent::ReleaseAll{}}, "ReleaseAll"},
  };
  for (const auto& c : casos) EXPECT_EQ(depuracao(c.evento), c.esperado);
}

TEST(MouseButton, nomes_no_json_e_no_diagnostico) {
  const std::pair<MouseButton, std::string_view> botoes[] = {
      {MouseButton::Left, "Left"}, {MouseButton::Middle, "Middle"}, {MouseButton::Right, "Right"},
      {MouseButton::Back, "Back"}, {MouseButton::Forward, "Forward"}};
  for (auto [b, diag] : botoes) {
    EXPECT_EQ(nome(b), diag);
    EXPECT_EQ(depuracao(b), diag);
    auto texto = json::escrever_texto(b);
    EXPECT_EQ(*json::ler_texto<MouseButton>(texto), b) << texto;
  }
  EXPECT_EQ(json::escrever_texto(MouseButton::Back), R"("back")");
}

TEST(TelaInfo, json_e_diagnostico) {
  TelaInfo t{2, "DP-1 \"a\"", 1920, 1080, true};
  auto texto = json::escrever_texto(t);
  EXPECT_EQ(texto, R"({"id":2,"nome":"DP-1 \"a\"","largura":1920,"altura":1080,"primary":true})");
  EXPECT_EQ(*json::ler_texto<TelaInfo>(texto), t);
  EXPECT_EQ(*json::ler_texto<TelaInfo>(R"([2,"DP-1 \"a\"",1920,1080,true])"), t);
  EXPECT_EQ(depuracao(t), R"(TelaInfo { id: 2, nome: "DP-1 \"a\"", largura: 1920, altura: 1080, primary: true })");
  auto curto = json::ler_texto<TelaInfo>(R"([2,"a",1,1])");
  ASSERT_FALSE(curto);
  EXPECT_EQ(curto.error().mensagem, "invalid length 4, expected struct TelaInfo with 5 elements");
}

}  // namespace
}  // namespace qor::proto

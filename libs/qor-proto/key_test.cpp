#include "qor-proto/key.hpp"

#include <gtest/gtest.h>

namespace qor::proto {
namespace {

constexpr std::string_view kTodas =
    "one of `KeyA`, `KeyB`, `KeyC`, `KeyD`, `KeyE`, `KeyF`, `KeyG`, `KeyH`, `KeyI`, `KeyJ`, `KeyK`, `KeyL`, `KeyM`, "
    "`KeyN`, `KeyO`, `KeyP`, `KeyQ`, `KeyR`, `KeyS`, `KeyT`, `KeyU`, `KeyV`, `KeyW`, `KeyX`, `KeyY`, `KeyZ`, "
    "`Digit0`, `Digit1`, `Digit2`, `Digit3`, `Digit4`, `Digit5`, `Digit6`, `Digit7`, `Digit8`, `Digit9`, "
    "`F1`, `F2`, `F3`, `F4`, `F5`, `F6`, `F7`, `F8`, `F9`, `F10`, `F11`, `F12`, "
    "`ShiftLeft`, `ShiftRight`, `ControlLeft`, `ControlRight`, `AltLeft`, `AltRight`, `MetaLeft`, `MetaRight`, "
    "`Enter`, `Escape`, `Backspace`, `Tab`, `Space`, `Insert`, `Delete`, `Home`, `End`, `PageUp`, `PageDown`, "
    "`ArrowUp`, `ArrowDown`, `ArrowLeft`, `ArrowRight`, "
    "`Minus`, `Equal`, `BracketLeft`, `BracketRight`, `Backslash`, `Semicolon`, `Quote`, `Backquote`, `Comma`, "
    "`Period`, `Slash`, `CapsLock`, `NumLock`, `ScrollLock`, `PrintScreen`, `Pause`, "
    "`Numpad0`, `Numpad1`, `Numpad2`, `Numpad3`, `Numpad4`, `Numpad5`, `Numpad6`, `Numpad7`, `Numpad8`, `Numpad9`, "
    "`NumpadAdd`, `NumpadSubtract`, `NumpadMultiply`, `NumpadDivide`, `NumpadDecimal`, `NumpadEnter`, "
    "`IntlBackslash`, `IntlRo`";

std::string lida(std::string_view json) {
  auto k = json::ler_texto<Key>(json);
  if (!k) return k.error().mensagem;
  return std::string(nome(*k));
}

TEST(Key, cada_tecla_vai_e_volta_pelo_nome) {
  for (std::size_t i = 0; i < kNomesDeTeclas.size(); ++i) {
    auto k = static_cast<Key>(i);
    auto texto = json::escrever_texto(k);
    EXPECT_EQ(texto, "\"" + std::string(nome(k)) + "\"");
    auto volta = json::ler_texto<Key>(texto);
    ASSERT_TRUE(volta) << texto;
    EXPECT_EQ(*volta, k);
  }
}

TEST(Key, a_ordem_fixa_os_indices) {
  EXPECT_EQ(static_cast<int>(Key::KeyA), 0);
  EXPECT_EQ(static_cast<int>(Key::Digit0), 26);
  EXPECT_EQ(static_cast<int>(Key::F1), 36);
  EXPECT_EQ(static_cast<int>(Key::ShiftLeft), 48);
  EXPECT_EQ(static_cast<int>(Key::Enter), 56);
  EXPECT_EQ(static_cast<int>(Key::ArrowUp), 67);
  EXPECT_EQ(static_cast<int>(Key::Minus), 71);
  EXPECT_EQ(static_cast<int>(Key::CapsLock), 82);
  EXPECT_EQ(static_cast<int>(Key::Numpad0), 87);
  EXPECT_EQ(static_cast<int>(Key::NumpadAdd), 97);
  EXPECT_EQ(static_cast<int>(Key::IntlRo), 104);
  EXPECT_EQ(nome(Key::NumpadEnter), "NumpadEnter");
}

TEST(Key, leitura_aceita_so_o_nome_exato) {
  auto desconhecida = [](std::string_view recebido) {
    return "unknown variant `" + std::string(recebido) + "`, expected " + std::string(kTodas);
  };
  struct Caso {
    std::string_view json;
    std::string esperado;
  };
  const Caso casos[] = {
      {R"("KeyA")", "KeyA"},
      {R"("K\u0065y\u0041")", "KeyA"},
      {R"({"KeyA":null})", "KeyA"},
      {R"({"IntlRo":{}})", "IntlRo"},
      {R"("keya")", desconhecida("keya")},
      {R"("KEYA")", desconhecida("KEYA")},
      {R"(" KeyA")", desconhecida(" KeyA")},
      {R"("KeyA ")", desconhecida("KeyA ")},
      {R"("")", desconhecida("")},
      {R"("Key")", desconhecida("Key")},
      {R"("ContextMenu")", desconhecida("ContextMenu")},
      {R"("F13")", desconhecida("F13")},
      {R"({"F13":null})", desconhecida("F13")},
      {R"({"F13":5})", desconhecida("F13")},
      {"0", "invalid type: integer `0`, expected string or map"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      {"[]", "invalid type: sequence, expected string or map"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"KeyA":null,"KeyB":null})", "invalid value: map, expected map with a single key"},
      {R"({"KeyA":1})", "invalid type: integer `1`, expected unit"},
      {R"({"KeyA":"x"})", "invalid type: string \"x\", expected unit"},
      {R"({"KeyA":false})", "invalid type: boolean `false`, expected unit"},
      {R"({"KeyA":[]})", "invalid type: sequence, expected unit"},
      {R"({"KeyA":{"a":1}})", "invalid type: map, expected unit"},
  };
  for (const auto& c : casos) EXPECT_EQ(lida(c.json), c.esperado) << c.json;
}

}  // namespace
}  // namespace qor::proto

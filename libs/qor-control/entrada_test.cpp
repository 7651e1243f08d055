// Input events as the body of "entrada".
#include <gtest/gtest.h>

#include "qor-control/controle.hpp"
#include "qor-control/testes/ida_e_volta.hpp"

namespace qor::control {
namespace {

using proto::InputEvent;
using proto::Key;
using proto::MouseButton;
using testes::Caso;
using testes::ida_e_volta;
using testes::recusa;

constexpr std::string_view kEventos =
    "one of `mouse_move`, `mouse_move_relativo`, `mouse_button`, `scroll`, `key`, `text`, `release_all`";
constexpr std::string_view kBotoes = "one of `left`, `middle`, `right`, `back`, `forward`";

TEST(Entrada, sete_variantes_escritas_e_lidas) {
  struct Exemplo {
    InputEvent evento;
    std::string_view texto;
  };
  const Exemplo exemplos[] = {
      {{InputEvent::MouseMove{640, -12}}, R"({"t":"entrada","e":"mouse_move","x":640,"y":-12})"},
      {{InputEvent::MouseMoveRelativo{-3, 5}}, R"({"t":"entrada","e":"mouse_move_relativo","dx":-3,"dy":5})"},
      {{InputEvent::MouseButton{MouseButton::Right, true}}, R"({"t":"entrada","e":"mouse_button","button":"right","pressed":true})"},
      {{InputEvent::Scroll{0, -1}}, R"({"t":"entrada","e":"scroll","dx":0,"dy":-1})"},
      {{InputEvent::Key{Key::KeyA, false}}, R"({"t":"entrada","e":"key","key":"KeyA","pressed":false})"},
      {{InputEvent::Text{"abc"}}, R"({"t":"entrada","e":"text","text":"abc"})"},
      {{InputEvent::ReleaseAll{}}, R"({"t":"entrada","e":"release_all"})"},
      {{InputEvent::MouseMove{-2147483648, 2147483647}}, R"({"t":"entrada","e":"mouse_move","x":-2147483648,"y":2147483647})"},
      {{InputEvent::Text{"a\"b\\c\nçã→😀"}}, R"({"t":"entrada","e":"text","text":"a\"b\\c\nçã→😀"})"},
      {{InputEvent::Text{""}}, R"({"t":"entrada","e":"text","text":""})"},
  };
  for (const auto& [evento, texto] : exemplos) {
    Controle c{Controle::Entrada{evento}};
    EXPECT_EQ(*c.codificar(), texto);
    auto lida = Controle::decodificar(texto);
    ASSERT_TRUE(lida) << lida.error().texto();
    EXPECT_EQ(*lida, c) << texto;
  }
}

TEST(Entrada, leitura_do_evento) {
  const std::string move = R"({"t":"entrada","e":"mouse_move","x":1,"y":2})";
  const std::string botao = R"({"t":"entrada","e":"mouse_button","button":"left","pressed":true})";
  const std::string tecla = R"({"t":"entrada","e":"key","key":"KeyA","pressed":true})";
  const std::string evento_desconhecido = "unknown variant `Mouse_move`, expected " + std::string(kEventos);
  const Caso casos[] = {
      {R"({"y":2,"x":1,"e":"mouse_move","t":"entrada"})", move},
      {R"({"t":"entrada","x":1,"e":"mouse_move","y":2,"button":"left","text":5})", move},
      {R"({"t":"entrada","e":0,"x":1,"y":2})", move},
      {R"({"t":"entrada","e":2,"button":"left","pressed":true})", botao},
      {R"({"t":"entrada","e":"release_all","x":1,"e2":[]})", R"({"t":"entrada","e":"release_all"})"},
      {R"({"t":"entrada","e":"\u006bey","key":"Key\u0041","pressed":true})", tecla},
      {R"({"t":"entrada","e":"key","key":{"KeyA":null},"pressed":true})", tecla},
      {R"({"t":"entrada","e":"mouse_move","x":2147483648,"y":0})", recusa("invalid value: integer `2147483648`, expected i32")},
      {R"({"t":"entrada","e":"mouse_move","x":-2147483649,"y":0})", recusa("invalid value: integer `-2147483649`, expected i32")},
      {R"({"t":"entrada","e":"mouse_move","x":5.0,"y":0})", recusa("invalid type: floating point `5.0`, expected i32")},
      {R"({"t":"entrada","e":"mouse_move","x":"5","y":0})", recusa("invalid type: string \"5\", expected i32")},
      {R"({"t":"entrada","e":7})", recusa("invalid value: integer `7`, expected variant index 0 <= i < 7")},
      {R"({"t":"entrada","e":-1})", recusa("invalid type: integer `-1`, expected variant identifier")},
      {R"({"t":"entrada","e":1.0})", recusa("invalid type: floating point `1.0`, expected variant identifier")},
      {R"({"t":"entrada","e":null})", recusa("invalid type: null, expected variant identifier")},
      {R"({"t":"entrada","e":true})", recusa("invalid type: boolean `true`, expected variant identifier")},
      {R"({"t":"entrada","e":["key"]})", recusa("invalid type: sequence, expected variant identifier")},
      {R"({"t":"entrada","e":{"key":null}})", recusa("invalid type: map, expected variant identifier")},
      {R"({"t":"entrada","e":"Mouse_move","x":1,"y":2})", recusa(evento_desconhecido)},
      {R"({"t":"entrada","e":"mousemove","x":1,"y":2})", recusa("unknown variant `mousemove`, expected " + std::string(kEventos))},
      {R"({"t":"entrada","x":1})", recusa("missing field `e`")},
      {R"({"t":"entrada","e":"text","text":"a","e":"text"})", recusa("duplicate field `e`")},
      {R"({"t":"entrada","e":"text","text":"a","text":"b"})", recusa("duplicate field `text`")},
      {R"({"t":"entrada","e":"mouse_button","button":"left"})", recusa("missing field `pressed`")},
      {R"({"t":"entrada","e":"mouse_button"})", recusa("missing field `button`")},
      {R"({"t":"entrada","e":"mouse_button","button":"left","pressed":1})", recusa("invalid type: integer `1`, expected a boolean")},
      {R"({"t":"entrada","e":"mouse_button","button":"left","pressed":"true"})",
       recusa("invalid type: string \"true\", expected a boolean")},
      {R"({"t":"entrada","e":"text","text":5})", recusa("invalid type: integer `5`, expected a string")},
      // Buttons: a name, or a one-member object; never a number.
      {R"({"t":"entrada","e":"mouse_button","button":{"left":null},"pressed":true})", botao},
      {R"({"t":"entrada","e":"mouse_button","button":{"left":{}},"pressed":true})", botao},
      {R"({"t":"entrada","e":"mouse_button","button":"Left","pressed":true})",
       recusa("unknown variant `Left`, expected " + std::string(kBotoes))},
      {R"({"t":"entrada","e":"mouse_button","button":"LEFT","pressed":true})",
       recusa("unknown variant `LEFT`, expected " + std::string(kBotoes))},
      {R"({"t":"entrada","e":"mouse_button","button":0,"pressed":true})",
       recusa("invalid type: integer `0`, expected string or map")},
      {R"({"t":"entrada","e":"mouse_button","button":{},"pressed":true})",
       recusa("invalid value: map, expected map with a single key")},
      {R"({"t":"entrada","e":"mouse_button","button":{"left":null,"right":null},"pressed":true})",
       recusa("invalid value: map, expected map with a single key")},
      {R"({"t":"entrada","e":"mouse_button","button":{"left":0},"pressed":true})",
       recusa("invalid type: integer `0`, expected unit")},
      {R"({"t":"entrada","e":"mouse_button","button":{"up":0},"pressed":true})",
       recusa("unknown variant `up`, expected " + std::string(kBotoes))},
      // The button is read before "pressed" is looked at.
      {R"({"t":"entrada","e":"mouse_button","button":"x"})", recusa("unknown variant `x`, expected " + std::string(kBotoes))},
      // Keys follow the same order of tests.
      {R"({"t":"entrada","e":"key","key":"F13","pressed":true})", recusa("unknown variant `F13`, expected one of `KeyA`, `KeyB`, `KeyC`, `KeyD`, `KeyE`, `KeyF`, `KeyG`, `KeyH`, `KeyI`, `KeyJ`, `KeyK`, `KeyL`, `KeyM`, `KeyN`, `KeyO`, `KeyP`, `KeyQ`, `KeyR`, `KeyS`, `KeyT`, `KeyU`, `KeyV`, `KeyW`, `KeyX`, `KeyY`, `KeyZ`, `Digit0`, `Digit1`, `Digit2`, `Digit3`, `Digit4`, `Digit5`, `Digit6`, `Digit7`, `Digit8`, `Digit9`, `F1`, `F2`, `F3`, `F4`, `F5`, `F6`, `F7`, `F8`, `F9`, `F10`, `F11`, `F12`, `ShiftLeft`, `ShiftRight`, `ControlLeft`, `ControlRight`, `AltLeft`, `AltRight`, `MetaLeft`, `MetaRight`, `Enter`, `Escape`, `Backspace`, `Tab`, `Space`, `Insert`, `Delete`, `Home`, `End`, `PageUp`, `PageDown`, `ArrowUp`, `ArrowDown`, `ArrowLeft`, `ArrowRight`, `Minus`, `Equal`, `BracketLeft`, `BracketRight`, `Backslash`, `Semicolon`, `Quote`, `Backquote`, `Comma`, `Period`, `Slash`, `CapsLock`, `NumLock`, `ScrollLock`, `PrintScreen`, `Pause`, `Numpad0`, `Numpad1`, `Numpad2`, `Numpad3`, `Numpad4`, `Numpad5`, `Numpad6`, `Numpad7`, `Numpad8`, `Numpad9`, `NumpadAdd`, `NumpadSubtract`, `NumpadMultiply`, `NumpadDivide`, `NumpadDecimal`, `NumpadEnter`, `IntlBackslash`, `IntlRo`")},
      {R"({"t":"entrada","e":"key","key":5,"pressed":true})", recusa("invalid type: integer `5`, expected string or map")},
      {R"({"t":"entrada","e":"key","key":{"KeyA":[]},"pressed":true})", recusa("invalid type: sequence, expected unit")},
      // Array form.
      {R"(["entrada","mouse_move",1,2])", move},
      {R"(["entrada",0,1,2])", move},
      {R"(["entrada","key","KeyA",true])", tecla},
      {R"(["entrada","mouse_move",1])", recusa("invalid length 1, expected struct variant InputEvent::MouseMove with 2 elements")},
      {R"(["entrada","mouse_move",1,2,3])", recusa("invalid length 3, expected 2 elements in sequence")},
      {R"(["entrada","text"])", recusa("invalid length 0, expected struct variant InputEvent::Text with 1 element")},
      {R"(["entrada","text","a","b"])", recusa("invalid length 2, expected 1 element in sequence")},
      {R"(["entrada","release_all",1])", recusa("invalid length 1, expected 0 elements in sequence")},
      {R"(["entrada","release_all"])", R"({"t":"entrada","e":"release_all"})"},
      {R"(["entrada"])", recusa("missing field `e`")},
      {R"(["entrada",7])", recusa("invalid value: integer `7`, expected variant index 0 <= i < 7")},
  };
  for (const auto& c : casos) EXPECT_EQ(ida_e_volta(c.quadro), c.esperado) << c.quadro;
}

}  // namespace
}  // namespace qor::control

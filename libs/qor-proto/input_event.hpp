#pragma once
// One keyboard, mouse or text event, as the viewer sends it to the host (in
// the control message "entrada") and as the host session hands it to the
// privileged helper (the request "injetar"). On the wire its members follow
// the carrier's own tag in the same object, behind the event's tag "e":
// {"t":"entrada","e":"key","key":"KeyA","pressed":true}.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "qor-json/tipos.hpp"
#include "qor-proto/key.hpp"

namespace qor::proto {

// Back and Forward are the two side buttons.
enum class MouseButton : std::uint8_t { Left, Middle, Right, Back, Forward };

inline constexpr std::array<std::string_view, 5> kNomesDeBotoes = {"left", "middle", "right", "back", "forward"};

// "Left" to "Forward": logs and the input layer's sorting use these.
std::string_view nome(MouseButton b);

struct InputEvent {
  // No member initialisers in a first alternative: the variant asks whether it
  // is default-constructible before they are parsed. Value-initialise it.
  struct MouseMove {
    std::int32_t x;
    std::int32_t y;
    friend bool operator==(const MouseMove&, const MouseMove&) = default;
  };
  struct MouseMoveRelativo {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    friend bool operator==(const MouseMoveRelativo&, const MouseMoveRelativo&) = default;
  };
  struct MouseButton {
    proto::MouseButton button = proto::MouseButton::Left;
    bool pressed = false;
    friend bool operator==(const MouseButton&, const MouseButton&) = default;
  };
  // dy turns the vertical wheel, dx the horizontal one.
  struct Scroll {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    friend bool operator==(const Scroll&, const Scroll&) = default;
  };
  struct Key {
    proto::Key key = proto::Key::KeyA;
    bool pressed = false;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  // Releases every key and button pressed and not yet released.
  struct ReleaseAll {
    friend bool operator==(const ReleaseAll&, const ReleaseAll&) = default;
  };

  std::variant<MouseMove, MouseMoveRelativo, MouseButton, Scroll, Key, Text, ReleaseAll> v;

  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace qor::proto

template <>
struct qor::json::Nomes<qor::proto::MouseButton> {
  static constexpr const auto& nomes = qor::proto::kNomesDeBotoes;
};

template <>
struct qor::json::Etiquetado<qor::proto::InputEvent> {
  static constexpr std::string_view nome = "InputEvent";
  static constexpr std::string_view chave = "e";
  static constexpr std::array<std::string_view, 7> nomes = {
      "mouse_move", "mouse_move_relativo", "mouse_button", "scroll", "key", "text", "release_all"};
};

template <>
struct qor::json::Registro<qor::proto::InputEvent::MouseMove> {
  using T = qor::proto::InputEvent::MouseMove;
  static constexpr std::string_view nome = "MouseMove";
  static constexpr auto campos = std::tuple{campo("x", &T::x), campo("y", &T::y)};
};

template <>
struct qor::json::Registro<qor::proto::InputEvent::MouseMoveRelativo> {
  using T = qor::proto::InputEvent::MouseMoveRelativo;
  static constexpr std::string_view nome = "MouseMoveRelativo";
  static constexpr auto campos = std::tuple{campo("dx", &T::dx), campo("dy", &T::dy)};
};

template <>
struct qor::json::Registro<qor::proto::InputEvent::MouseButton> {
  using T = qor::proto::InputEvent::MouseButton;
  static constexpr std::string_view nome = "MouseButton";
  static constexpr auto campos = std::tuple{campo("button", &T::button), campo("pressed", &T::pressed)};
};

template <>
struct qor::json::Registro<qor::proto::InputEvent::Scroll> {
  using T = qor::proto::InputEvent::Scroll;
  static constexpr std::string_view nome = "Scroll";
  static constexpr auto campos = std::tuple{campo("dx", &T::dx), campo("dy", &T::dy)};
};

template <>
struct qor::json::Registro<qor::proto::InputEvent::Key> {
  using T = qor::proto::InputEvent::Key;
  static constexpr std::string_view nome = "Key";
  static constexpr auto campos = std::tuple{campo("key", &T::key), campo("pressed", &T::pressed)};
};

template <>
struct qor::json::Registro<qor::proto::InputEvent::Text> {
  using T = qor::proto::InputEvent::Text;
  static constexpr std::string_view nome = "Text";
  static constexpr auto campos = std::tuple{campo("text", &T::text)};
};

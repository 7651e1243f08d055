#include "qor-proto/input_event.hpp"

#include <fmt/format.h>

#include "qor-base/texto.hpp"

namespace qor::proto {

std::string_view nome(MouseButton b) {
  static constexpr std::array<std::string_view, 5> kNomes = {"Left", "Middle", "Right", "Back", "Forward"};
  return kNomes[static_cast<std::size_t>(b)];
}

namespace {

struct Depurar {
  std::string operator()(const InputEvent::MouseMove& e) const {
    return fmt::format("MouseMove {{ x: {}, y: {} }}", e.x, e.y);
  }
  std::string operator()(const InputEvent::MouseMoveRelativo& e) const {
    return fmt::format("MouseMoveRelativo {{ dx: {}, dy: {} }}", e.dx, e.dy);
  }
  std::string operator()(const InputEvent::MouseButton& e) const {
    return fmt::format("MouseButton {{ button: {}, pressed: {} }}", nome(e.button), e.pressed);
  }
  std::string operator()(const InputEvent::Scroll& e) const {
    return fmt::format("Scroll {{ dx: {}, dy: {} }}", e.dx, e.dy);
  }
  std::string operator()(const InputEvent::Key& e) const {
    return fmt::format("Key {{ key: {}, pressed: {} }}", nome(e.key), e.pressed);
  }
  std::string operator()(const InputEvent::Text& e) const {
    return fmt::format("Text {{ text: {} }}", entre_aspas(e.text));
  }
  std::string operator()(const InputEvent::ReleaseAll&) const { return "ReleaseAll"; }
};

}  // namespace

std::string InputEvent::depuracao() const { return std::visit(Depurar{}, v); }

}  // namespace qor::proto

#include "qor-proto/input_event.hpp"

namespace qor::proto {

std::string_view nome(MouseButton b) {
  static constexpr std::array<std::string_view, 5> kNomes = {"Left", "Middle", "Right", "Back", "Forward"};
  return kNomes[static_cast<std::size_t>(b)];
}

}  // namespace qor::proto

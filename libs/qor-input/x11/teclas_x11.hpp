#pragma once
// The X server's keyboard as seen by the keyboard capture: which keycode
// stands for which key position (through the keycode's XKB name), and the
// XInput2 extension both capture threads need.
#include <array>
#include <optional>
#include <string>

#include "qor-proto/key.hpp"

struct _XDisplay;
typedef struct _XDisplay Display;

namespace qor::input {

// By keycode; none for a keycode whose position no Key has.
using TeclasDosKeycodes = std::array<std::optional<proto::Key>, 256>;
TeclasDosKeycodes teclas_dos_keycodes(Display* d);

// XInput2 2.2 or later: its major opcode, or what is missing.
std::optional<int> opcode_xinput2(Display* d, std::string* porque = nullptr);

}  // namespace qor::input

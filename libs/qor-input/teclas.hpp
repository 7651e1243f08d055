#pragma once
// Where each of the 105 keys sits on a physical keyboard, in the three codes
// the program meets: the PS/2 set-1 scan code (with its E0 prefix), which the
// injection records carry; the Linux evdev code; and the XKB key name
// ("AC01", "LFSH"), through which the X server tells us which keycode a
// position has on this machine (for injection and for the viewer's keyboard
// capture alike). One table serves the host (Key to code) and the viewer
// (code to Key).
#include <cstdint>
#include <optional>
#include <string_view>

#include "qor-proto/input_event.hpp"
#include "qor-proto/key.hpp"

namespace qor::input {

using proto::Key;
using proto::MouseButton;

struct Scancode {
  std::uint16_t codigo = 0;
  bool e0 = false;
  friend bool operator==(const Scancode&, const Scancode&) = default;
};

// Total over the 105 keys.
Scancode tecla_para_scancode(Key k);
// The reverse lookup; nothing for a pair no key has (0x5D, 0x54, above 0x73).
std::optional<Key> tecla_do_scancode(std::uint16_t codigo, bool e0);

std::uint16_t evdev_da_tecla(Key k);
std::optional<Key> tecla_do_evdev(std::uint32_t evdev);
std::optional<Scancode> scancode_do_evdev(std::uint32_t evdev);

// The XKB name of the key's position (at most four characters).
std::string_view nome_xkb(Key k);
std::optional<Key> tecla_do_nome_xkb(std::string_view nome);

// The eight modifiers, ShiftLeft to MetaRight.
constexpr bool eh_modificador(Key k) { return (static_cast<std::uint8_t>(k) & 0x78) == 0x30; }

// Keys that produce text never reach a log: only function, modifier,
// navigation, editing and lock keys are named there.
bool tecla_pode_ir_ao_log(Key k);
// The key's name when it may be logged, else "tecla de texto".
std::string_view nome_para_log(Key k);

}  // namespace qor::input

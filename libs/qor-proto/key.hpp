#pragma once
// The 105 physical keys that the viewer captures and the host injects, named
// after the key position whatever the layout prints on it. The enumerator's
// value is the key's identity inside the program (the input tables and the
// sets of held keys are indexed by it), so the order below binds; on the wire
// only the name travels.
#include <array>
#include <cstdint>
#include <string_view>

#include "qor-json/tipos.hpp"

namespace qor::proto {

// clang-format off
enum class Key : std::uint8_t {
  KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
  KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, MetaLeft, MetaRight,
  Enter, Escape, Backspace, Tab, Space, Insert, Delete, Home, End, PageUp, PageDown,
  ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
  Minus, Equal, BracketLeft, BracketRight, Backslash, Semicolon, Quote, Backquote, Comma, Period, Slash,
  CapsLock, NumLock, ScrollLock, PrintScreen, Pause,
  Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
  NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadDecimal, NumpadEnter,
  IntlBackslash, IntlRo,
};

inline constexpr std::array<std::string_view, 105> kNomesDeTeclas = {
  "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
  "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ",
  "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9",
  "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
  "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight", "MetaLeft", "MetaRight",
  "Enter", "Escape", "Backspace", "Tab", "Space", "Insert", "Delete", "Home", "End", "PageUp", "PageDown",
  "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
  "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote", "Backquote", "Comma", "Period", "Slash",
  "CapsLock", "NumLock", "ScrollLock", "PrintScreen", "Pause",
  "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9",
  "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter",
  "IntlBackslash", "IntlRo",
};
// clang-format on

static_assert(static_cast<std::size_t>(Key::IntlRo) + 1 == kNomesDeTeclas.size());

// The key's name, which is also its diagnostic form.
constexpr std::string_view nome(Key k) { return kNomesDeTeclas[static_cast<std::size_t>(k)]; }

}  // namespace qor::proto

// A bare string holding the name; a one-member object {"KeyA":null} is read
// too, never a number.
template <>
struct qor::json::Nomes<qor::proto::Key> {
  static constexpr const auto& nomes = qor::proto::kNomesDeTeclas;
};

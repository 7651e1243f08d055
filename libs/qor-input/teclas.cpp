#include "qor-input/teclas.hpp"

#include <array>

namespace qor::input {

namespace {

struct Linha {
  std::uint8_t codigo;
  bool e0;
  std::uint8_t evdev;
  std::string_view xkb;
};

constexpr bool E0 = true;
constexpr bool __ = false;

// In Key order.
// clang-format off
constexpr std::array<Linha, 105> kTabela{{
  {0x1E, __, 30, "AC01"}, {0x30, __, 48, "AB05"}, {0x2E, __, 46, "AB03"}, {0x20, __, 32, "AC03"},  // A B C D
  {0x12, __, 18, "AD03"}, {0x21, __, 33, "AC04"}, {0x22, __, 34, "AC05"}, {0x23, __, 35, "AC06"},  // E F G H
  {0x17, __, 23, "AD08"}, {0x24, __, 36, "AC07"}, {0x25, __, 37, "AC08"}, {0x26, __, 38, "AC09"},  // I J K L
  {0x32, __, 50, "AB07"}, {0x31, __, 49, "AB06"}, {0x18, __, 24, "AD09"}, {0x19, __, 25, "AD10"},  // M N O P
  {0x10, __, 16, "AD01"}, {0x13, __, 19, "AD04"}, {0x1F, __, 31, "AC02"}, {0x14, __, 20, "AD05"},  // Q R S T
  {0x16, __, 22, "AD07"}, {0x2F, __, 47, "AB04"}, {0x11, __, 17, "AD02"}, {0x2D, __, 45, "AB02"},  // U V W X
  {0x15, __, 21, "AD06"}, {0x2C, __, 44, "AB01"},                                                  // Y Z
  {0x0B, __, 11, "AE10"}, {0x02, __,  2, "AE01"}, {0x03, __,  3, "AE02"}, {0x04, __,  4, "AE03"},  // 0 1 2 3
  {0x05, __,  5, "AE04"}, {0x06, __,  6, "AE05"}, {0x07, __,  7, "AE06"}, {0x08, __,  8, "AE07"},  // 4 5 6 7
  {0x09, __,  9, "AE08"}, {0x0A, __, 10, "AE09"},                                                  // 8 9
  {0x3B, __, 59, "FK01"}, {0x3C, __, 60, "FK02"}, {0x3D, __, 61, "FK03"}, {0x3E, __, 62, "FK04"},
  {0x3F, __, 63, "FK05"}, {0x40, __, 64, "FK06"}, {0x41, __, 65, "FK07"}, {0x42, __, 66, "FK08"},
  {0x43, __, 67, "FK09"}, {0x44, __, 68, "FK10"}, {0x57, __, 87, "FK11"}, {0x58, __, 88, "FK12"},
  {0x2A, __, 42, "LFSH"}, {0x36, __, 54, "RTSH"}, {0x1D, __, 29, "LCTL"}, {0x1D, E0, 97, "RCTL"},
  {0x38, __, 56, "LALT"}, {0x38, E0, 100, "RALT"}, {0x5B, E0, 125, "LWIN"}, {0x5C, E0, 126, "RWIN"},
  {0x1C, __, 28, "RTRN"}, {0x01, __,  1, "ESC"},  {0x0E, __, 14, "BKSP"}, {0x0F, __, 15, "TAB"},   // Enter Escape Backspace Tab
  {0x39, __, 57, "SPCE"}, {0x52, E0, 110, "INS"}, {0x53, E0, 111, "DELE"}, {0x47, E0, 102, "HOME"}, // Space Insert Delete Home
  {0x4F, E0, 107, "END"}, {0x49, E0, 104, "PGUP"}, {0x51, E0, 109, "PGDN"},                        // End PageUp PageDown
  {0x48, E0, 103, "UP"},  {0x50, E0, 108, "DOWN"}, {0x4B, E0, 105, "LEFT"}, {0x4D, E0, 106, "RGHT"},
  {0x0C, __, 12, "AE11"}, {0x0D, __, 13, "AE12"}, {0x1A, __, 26, "AD11"}, {0x1B, __, 27, "AD12"},  // - = [ ]
  {0x2B, __, 43, "BKSL"}, {0x27, __, 39, "AC10"}, {0x28, __, 40, "AC11"}, {0x29, __, 41, "TLDE"},  // \ ; ' `
  {0x33, __, 51, "AB08"}, {0x34, __, 52, "AB09"}, {0x35, __, 53, "AB10"},                          // , . /
  {0x3A, __, 58, "CAPS"}, {0x45, E0, 69, "NMLK"}, {0x46, __, 70, "SCLK"}, {0x37, E0, 99, "PRSC"},
  {0x45, __, 119, "PAUS"},
  {0x52, __, 82, "KP0"}, {0x4F, __, 79, "KP1"}, {0x50, __, 80, "KP2"}, {0x51, __, 81, "KP3"},
  {0x4B, __, 75, "KP4"}, {0x4C, __, 76, "KP5"}, {0x4D, __, 77, "KP6"}, {0x47, __, 71, "KP7"},
  {0x48, __, 72, "KP8"}, {0x49, __, 73, "KP9"},
  {0x4E, __, 78, "KPAD"}, {0x4A, __, 74, "KPSU"}, {0x37, __, 55, "KPMU"}, {0x35, E0, 98, "KPDV"},
  {0x53, __, 83, "KPDL"}, {0x1C, E0, 96, "KPEN"},
  {0x56, __, 86, "LSGT"}, {0x73, __, 89, "AB11"},                                                  // IntlBackslash IntlRo
}};
// clang-format on

// A row left out would be filled with zeros silently.
static_assert([] {
  for (const auto& l : kTabela)
    if (l.xkb.empty()) return false;
  return kTabela.back().xkb == "AB11";
}());

constexpr const Linha& linha(Key k) { return kTabela[static_cast<std::size_t>(k)]; }

constexpr Key tecla(std::size_t i) { return static_cast<Key>(i); }

// The keys a log may name, by index.
constexpr std::array<bool, 105> kNomeaveis = [] {
  std::array<bool, 105> r{};
  for (std::size_t i = static_cast<std::size_t>(Key::F1); i <= static_cast<std::size_t>(Key::MetaRight); ++i) r[i] = true;
  for (Key k : {Key::Escape, Key::Tab, Key::Insert, Key::Delete, Key::Home, Key::End, Key::PageUp, Key::PageDown,
                Key::ArrowUp, Key::ArrowDown, Key::ArrowLeft, Key::ArrowRight, Key::CapsLock, Key::NumLock,
                Key::ScrollLock, Key::PrintScreen, Key::Pause})
    r[static_cast<std::size_t>(k)] = true;
  return r;
}();

}  // namespace

Scancode tecla_para_scancode(Key k) { return {linha(k).codigo, linha(k).e0}; }

std::optional<Key> tecla_do_scancode(std::uint16_t codigo, bool e0) {
  for (std::size_t i = 0; i < kTabela.size(); ++i)
    if (kTabela[i].codigo == codigo && kTabela[i].e0 == e0) return tecla(i);
  return std::nullopt;
}

std::uint16_t evdev_da_tecla(Key k) { return linha(k).evdev; }

std::optional<Key> tecla_do_evdev(std::uint32_t evdev) {
  for (std::size_t i = 0; i < kTabela.size(); ++i)
    if (kTabela[i].evdev == evdev) return tecla(i);
  return std::nullopt;
}

std::optional<Scancode> scancode_do_evdev(std::uint32_t evdev) {
  auto k = tecla_do_evdev(evdev);
  if (!k) return std::nullopt;
  return tecla_para_scancode(*k);
}

std::string_view nome_xkb(Key k) { return linha(k).xkb; }

std::optional<Key> tecla_do_nome_xkb(std::string_view nome) {
  for (std::size_t i = 0; i < kTabela.size(); ++i)
    if (kTabela[i].xkb == nome) return tecla(i);
  return std::nullopt;
}

bool tecla_pode_ir_ao_log(Key k) { return kNomeaveis[static_cast<std::size_t>(k)]; }

std::string_view nome_para_log(Key k) { return tecla_pode_ir_ao_log(k) ? proto::nome(k) : "tecla de texto"; }

}  // namespace qor::input

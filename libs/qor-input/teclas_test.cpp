#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "qor-input/teclas.hpp"

namespace qor::input {
namespace {

TEST(Teclas, busca_reversa_separa_o_que_o_prefixo_E0_distingue) {
  struct Caso {
    std::uint16_t codigo;
    bool e0;
    std::optional<Key> tecla;
  };
  const Caso casos[] = {
      {0x45, false, Key::Pause},        {0x45, true, Key::NumLock},        {0x1C, false, Key::Enter},
      {0x1C, true, Key::NumpadEnter},   {0x35, false, Key::Slash},         {0x35, true, Key::NumpadDivide},
      {0x37, false, Key::NumpadMultiply}, {0x37, true, Key::PrintScreen},  {0x52, false, Key::Numpad0},
      {0x52, true, Key::Insert},        {0x47, false, Key::Numpad7},       {0x47, true, Key::Home},
      {0x48, false, Key::Numpad8},      {0x48, true, Key::ArrowUp},        {0x49, true, Key::PageUp},
      {0x4B, true, Key::ArrowLeft},     {0x4D, false, Key::Numpad6},       {0x4F, true, Key::End},
      {0x50, false, Key::Numpad2},      {0x51, true, Key::PageDown},       {0x53, false, Key::NumpadDecimal},
      {0x53, true, Key::Delete},        {0x1D, false, Key::ControlLeft},   {0x1D, true, Key::ControlRight},
      {0x38, false, Key::AltLeft},      {0x38, true, Key::AltRight},       {0x57, false, Key::F11},
      {0x58, false, Key::F12},          {0x44, false, Key::F10},           {0x46, false, Key::ScrollLock},
      {0x5B, false, std::nullopt},      {0x5C, false, std::nullopt},       {0x5D, false, std::nullopt},
      {0x5D, true, std::nullopt},       {0x54, false, std::nullopt},       {0x74, false, std::nullopt},
      {0xFFFF, false, std::nullopt},    {0x1E, true, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(tecla_do_scancode(c.codigo, c.e0), c.tecla) << std::hex << c.codigo << " e0=" << c.e0;
}

TEST(Teclas, cada_tecla_volta_de_cada_codigo_e_nenhum_par_se_repete) {
  for (std::size_t i = 0; i < proto::kNomesDeTeclas.size(); ++i) {
    auto k = static_cast<Key>(i);
    auto s = tecla_para_scancode(k);
    EXPECT_LT(s.codigo, 0x80);
    EXPECT_EQ(tecla_do_scancode(s.codigo, s.e0), k) << proto::nome(k);
    EXPECT_EQ(tecla_do_evdev(evdev_da_tecla(k)), k) << proto::nome(k);
    EXPECT_EQ(scancode_do_evdev(evdev_da_tecla(k)), s) << proto::nome(k);
    EXPECT_EQ(tecla_do_nome_xkb(nome_xkb(k)), k) << proto::nome(k);
    EXPECT_EQ(eh_modificador(k), i >= 48 && i <= 55) << proto::nome(k);
  }
  EXPECT_EQ(tecla_do_evdev(127), std::nullopt) << "a tecla de menu não é uma das 105";
  EXPECT_EQ(tecla_do_nome_xkb("MENU"), std::nullopt);
}

// The X server's own keycode file for evdev keyboards: each of our names must
// sit at our evdev code + 8 there, which checks both columns against a source
// that is not ours.
TEST(Teclas, nomes_xkb_e_codigos_evdev_batem_com_o_arquivo_de_keycodes_do_sistema) {
  std::ifstream f("/usr/share/X11/xkb/keycodes/evdev");
  ASSERT_TRUE(f) << "xkb-data ausente";
  std::map<std::string, int> keycodes;
  std::regex linha(R"(^\s*<([A-Z0-9]+)>\s*=\s*(\d+)\s*;)");
  for (std::string l; std::getline(f, l);) {
    std::smatch m;
    if (std::regex_search(l, m, linha)) keycodes.emplace(m[1], std::stoi(m[2]));
  }
  ASSERT_GT(keycodes.size(), 105u);
  for (std::size_t i = 0; i < proto::kNomesDeTeclas.size(); ++i) {
    auto k = static_cast<Key>(i);
    auto it = keycodes.find(std::string(nome_xkb(k)));
    ASSERT_NE(it, keycodes.end()) << nome_xkb(k);
    EXPECT_EQ(it->second, evdev_da_tecla(k) + 8) << proto::nome(k);
  }
}

TEST(Teclas, so_as_teclas_que_nao_produzem_texto_aparecem_no_log) {
  std::size_t nomeaveis = 0;
  for (std::size_t i = 0; i < proto::kNomesDeTeclas.size(); ++i)
    nomeaveis += tecla_pode_ir_ao_log(static_cast<Key>(i));
  EXPECT_EQ(nomeaveis, 37u);
  for (Key k : {Key::F1, Key::F12, Key::ShiftLeft, Key::MetaRight, Key::Escape, Key::Tab, Key::PageDown,
                Key::ArrowRight, Key::CapsLock, Key::NumLock, Key::ScrollLock, Key::PrintScreen, Key::Pause})
    EXPECT_EQ(nome_para_log(k), proto::nome(k));
  for (Key k : {Key::KeyA, Key::Digit1, Key::Enter, Key::Space, Key::Backspace, Key::Numpad5, Key::Slash,
                Key::NumpadEnter, Key::IntlRo})
    EXPECT_EQ(nome_para_log(k), "tecla de texto") << proto::nome(k);
}

}  // namespace
}  // namespace qor::input

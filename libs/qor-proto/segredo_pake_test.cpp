#include "qor-proto/segredo_pake.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include <gtest/gtest.h>

namespace qor::proto {
namespace {

std::array<std::uint8_t, 32> sequencia() {
  std::array<std::uint8_t, 32> b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

constexpr std::string_view kSequenciaHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(SegredoPake, forma_de_texto_vai_e_volta) {
  auto b = sequencia();
  EXPECT_EQ(segredo_em_hex(std::span<const std::uint8_t, 32>(b)).texto(), kSequenciaHex);
  auto lido = segredo_de_hex(kSequenciaHex);
  ASSERT_TRUE(lido);
  EXPECT_TRUE(std::ranges::equal(lido->bytes(), b));
}

TEST(SegredoPake, leitura_do_texto) {
  std::string maiusculas(kSequenciaHex);
  std::ranges::transform(maiusculas, maiusculas.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  std::string com_g(kSequenciaHex);
  com_g[20] = 'g';
  std::string espaco_no_meio(kSequenciaHex);
  espaco_no_meio.insert(32, " ");
  struct Caso {
    std::string texto;
    bool aceito;
  };
  for (const auto& [texto, aceito] : {
           Caso{std::string(kSequenciaHex), true},
           Caso{maiusculas, true},
           Caso{"  " + std::string(kSequenciaHex) + " \n", true},
           Caso{"\u3000" + std::string(kSequenciaHex) + "\u00a0", true},
           Caso{std::string(kSequenciaHex.substr(0, 63)), false},
           Caso{std::string(kSequenciaHex) + "0", false},
           Caso{com_g, false},
           Caso{espaco_no_meio, false},
           Caso{"", false},
       }) {
    auto lido = segredo_de_hex(texto);
    EXPECT_EQ(lido.has_value(), aceito) << texto;
    if (lido) {
      EXPECT_TRUE(std::ranges::equal(lido->bytes(), sequencia())) << texto;
    }
  }
}

TEST(SegredoPake, nunca_mostra_o_conteudo) {
  auto b = sequencia();
  SegredoPake s{std::span<const std::uint8_t, 32>(b)};
  EXPECT_EQ(s.depuracao(), "SegredoPake(<redigido>)");
}

TEST(SegredoPake, zera_ao_mover_e_ao_ser_descartado) {
  auto b = sequencia();
  b[0] = 0xAA;
  SegredoPake origem{std::span<const std::uint8_t, 32>(b)};
  alignas(SegredoPake) std::array<unsigned char, sizeof(SegredoPake)> area{};
  auto* destino = new (area.data()) SegredoPake(std::move(origem));
  EXPECT_TRUE(std::ranges::all_of(origem.bytes(), [](auto x) { return x == 0; }));
  EXPECT_EQ(destino->bytes()[0], 0xAA);
  std::destroy_at(destino);
  EXPECT_TRUE(std::ranges::all_of(area, [](auto x) { return x == 0; }));
}

}  // namespace
}  // namespace qor::proto

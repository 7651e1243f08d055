#include "qor-proto/moldura.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qor::proto {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::array<std::uint8_t, 5> cabecalho(std::uint8_t tipo, std::uint32_t n) {
  return {tipo, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

TEST(Moldura, tipo_tamanho_em_big_endian_e_payload) {
  auto m = montar_moldura(kMolduraJson, std::string_view("{}"));
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (Bytes{1, 0, 0, 0, 2, '{', '}'}));
  // The type byte is the caller's: any is framed.
  EXPECT_EQ(*montar_moldura(0xAB, std::span<const std::uint8_t>{}), (Bytes{0xAB, 0, 0, 0, 0}));
  Bytes grande(0x010203, 7);
  auto g = montar_moldura(kMolduraNitidez, grande);
  ASSERT_TRUE(g);
  EXPECT_EQ(Bytes(g->begin(), g->begin() + 5), (Bytes{3, 0x00, 0x01, 0x02, 0x03}));
  EXPECT_EQ(g->size(), 5u + grande.size());
}

TEST(Moldura, o_teto_e_um_payload_de_32_mib) {
  Bytes no_teto(kTetoDaMoldura, 'x');
  auto m = montar_moldura(kMolduraJson, no_teto);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size(), kTetoDaMoldura + 5u);
  auto lido = ler_cabecalho(std::span<const std::uint8_t, 5>(m->data(), 5));
  ASSERT_TRUE(lido);
  EXPECT_EQ(*lido, (CabecalhoDeMoldura{1, kTetoDaMoldura}));

  no_teto.push_back('x');
  auto demais = montar_moldura(kMolduraJson, no_teto);
  ASSERT_FALSE(demais);
  EXPECT_EQ(demais.error(), ErroDeMoldura::grande_demais(33554433));
  EXPECT_EQ(demais.error().texto(), "moldura de 33554433 bytes passa do teto de 33554432");
}

TEST(Moldura, cabecalho_confere_o_tipo_antes_do_tamanho) {
  struct Caso {
    std::array<std::uint8_t, 5> bytes;
    std::string_view erro;  // empty: accepted
  };
  const Caso casos[] = {
      {cabecalho(1, 0), ""},
      {cabecalho(2, 9), ""},
      {cabecalho(3, kTetoDaMoldura), ""},
      {cabecalho(0, 1), "tipo de moldura desconhecido: 0"},
      {cabecalho(4, 1), "tipo de moldura desconhecido: 4"},
      {cabecalho(255, 0xFFFFFFFF), "tipo de moldura desconhecido: 255"},
      {cabecalho(1, kTetoDaMoldura + 1), "moldura de 33554433 bytes passa do teto de 33554432"},
      {cabecalho(2, 0xFFFFFFFF), "moldura de 4294967295 bytes passa do teto de 33554432"},
  };
  for (const auto& c : casos) {
    auto r = ler_cabecalho(c.bytes);
    if (c.erro.empty()) {
      ASSERT_TRUE(r) << r.error().texto();
      EXPECT_EQ(r->tipo, c.bytes[0]);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().texto(), c.erro);
    }
  }
}

TEST(Moldura, payload_lido_pelo_tipo) {
  const Bytes texto = {'{', '}'};
  EXPECT_EQ(*ler_moldura(1, texto), Moldura{Moldura::Json{texto}});
  EXPECT_EQ(*ler_moldura(3, texto), Moldura{Moldura::Nitidez{texto}});

  const Bytes video = {1, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0xAA, 0xBB};
  EXPECT_EQ(*ler_moldura(2, video), (Moldura{QuadroDoAjudante{true, 0x0102, {0xAA, 0xBB}}}));
  // Any byte but 0 marks a keyframe; nine bytes are a frame with no data.
  const Bytes so_cabecalho = {7, 0xFF, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(*ler_moldura(2, so_cabecalho), (Moldura{QuadroDoAjudante{true, 0xFF00000000000000, {}}}));
  const Bytes nao_chave = {0, 0, 0, 0, 0, 0, 0, 0, 5};
  EXPECT_FALSE(std::get<QuadroDoAjudante>(ler_moldura(2, nao_chave)->v).chave);

  auto curto = ler_moldura(2, Bytes(8, 0));
  ASSERT_FALSE(curto);
  EXPECT_EQ(curto.error(), ErroDeMoldura::truncada());
  EXPECT_EQ(curto.error().texto(), "moldura truncada: faltam bytes");

  for (std::uint8_t tipo : {0, 4, 200}) {
    auto r = ler_moldura(tipo, texto);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ErroDeMoldura::tipo_desconhecido(tipo));
  }
}

}  // namespace
}  // namespace qor::proto

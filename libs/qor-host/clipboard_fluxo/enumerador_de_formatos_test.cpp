#include "qor-host/clipboard_fluxo/enumerador_de_formatos.hpp"

#include <gtest/gtest.h>

#include <array>

namespace qor::host {
namespace {

std::vector<FormatoEtc> cinco() {
  std::vector<FormatoEtc> f;
  for (std::int32_t i = 0; i < 5; ++i) f.push_back({static_cast<std::uint16_t>(0xC000 + i), nullptr, 1, i, 4});
  return f;
}

TEST(EnumeradorDeFormatos, NextSkipResetEClone) {
  auto e = EnumeradorDeFormatos::novo(cinco());
  std::array<FormatoEtc, 10> saida{};
  std::uint32_t n = 99;
  EXPECT_EQ(e->Next(1, nullptr, &n), E_POINTER);
  EXPECT_EQ(e->Next(2, saida.data(), &n), S_OK);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(saida[1], cinco()[1]);
  std::shared_ptr<EnumeradorDeFormatos> copia;
  ASSERT_EQ(e->Clone(&copia), S_OK);
  ASSERT_TRUE(copia);
  EXPECT_EQ(e->Next(10, saida.data(), &n), S_FALSE);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(saida[0], cinco()[2]);
  EXPECT_EQ(saida[2], cinco()[4]);
  EXPECT_EQ(e->Next(10, saida.data(), &n), S_FALSE);
  EXPECT_EQ(n, 0u);

  EXPECT_EQ(copia->Skip(3), S_OK);
  EXPECT_EQ(copia->Skip(1), S_FALSE);
  EXPECT_EQ(copia->Next(1, saida.data(), &n), S_FALSE);
  EXPECT_EQ(n, 0u);

  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(10, saida.data(), &n), S_FALSE);
  EXPECT_EQ(n, 5u);
}

TEST(Formatos, CadaNomeTemUmNumeroDesde0xC000) {
  auto a = registrar_formato(kDescritorDeGrupo);
  auto b = registrar_formato(kConteudoDoArquivo);
  EXPECT_GE(a, 0xC000);
  EXPECT_GE(b, 0xC000);
  EXPECT_NE(a, b);
  EXPECT_EQ(registrar_formato("FileGroupDescriptorW"), a);
}

}  // namespace
}  // namespace qor::host

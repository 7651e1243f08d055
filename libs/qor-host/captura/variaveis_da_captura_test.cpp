#include "qor-host/captura/variaveis_da_captura.hpp"

#include <gtest/gtest.h>

#include "qor-host/captura/limites.hpp"
#include "qor-host/captura/resolucao_adaptativa.hpp"

namespace qor::host {
namespace {

TEST(VariaveisDaCaptura, QorEscalaForcaSoForcaUmDoisOuQuatroEscritosComoNumero) {
  const std::vector<std::pair<std::optional<std::string_view>, std::optional<std::uint32_t>>> casos = {
      {" 2 ", 2u},      {"+4", 4u},        {"1", 1u},          {"\u20034\u00a0", 4u}, {"3", std::nullopt},
      {"0", std::nullopt}, {"a", std::nullopt}, {"4294967296", std::nullopt}, {"+", std::nullopt},
      {"", std::nullopt}, {"-2", std::nullopt}, {"2x", std::nullopt}, {"\xff" "2", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [valor, escala] : casos)
    EXPECT_EQ(escala_forcada_por(valor), escala) << (valor ? *valor : "(não definida)");
}

TEST(VariaveisDaCaptura, QorAdaptativaLigaSoComUmSimOuTrueExatos) {
  const std::vector<std::pair<std::optional<std::string_view>, bool>> casos = {
      {" sim ", true}, {"1", true},   {"true", true}, {"\tsim\n", true}, {"SIM", false}, {"True", false},
      {"yes", false},  {"0", false},  {"", false},    {"si m", false},   {std::nullopt, false},
  };
  for (const auto& [valor, ligada] : casos)
    EXPECT_EQ(adaptativa_ligada_por(valor), ligada) << (valor ? *valor : "(não definida)");
}

TEST(LimitesDaCaptura, OQueATelaPedeA03BitPorPixelA30QuadrosNuncaAbaixoDe300) {
  struct Caso {
    std::uint32_t largura, altura, kbps;
  };
  for (auto c : {Caso{1920, 1080, 18662}, Caso{960, 540, 4665}, Caso{480, 270, 1166}, Caso{1280, 720, 8294},
                 Caso{100, 100, 300}, Caso{0, 0, 300}, Caso{640, 360, 2073}, Caso{320, 200, 576},
                 Caso{4294967295u, 4294967295u, 4294967295u}})
    EXPECT_EQ(pela_tela_kbps(c.largura, c.altura), c.kbps) << c.largura << "x" << c.altura;
}

TEST(ResolucaoAdaptativa, AsFronteirasDeUmaTela1080pEmCadaEscala) {
  struct Caso {
    std::uint32_t escala, kbps, alvo;
  };
  const Caso casos[] = {
      {1, 2800, 1}, {1, 2799, 2}, {1, 700, 2},  {1, 699, 4},                              //
      {2, 4759, 1}, {2, 4758, 2}, {2, 700, 2},  {2, 699, 4},                              //
      {4, 4759, 1}, {4, 4758, 2}, {4, 1190, 2}, {4, 1189, 4},
  };
  for (auto c : casos)
    EXPECT_EQ(escala_adaptativa(1920, 1080, c.escala, c.kbps), c.alvo) << "escala " << c.escala << ", " << c.kbps;
}

TEST(ResolucaoAdaptativa, LadosPequenosNuncaSeReduzemOuNuncaAUmQuarto) {
  EXPECT_EQ(escala_adaptativa(1280, 300, 1, 200), 1u);
  EXPECT_EQ(escala_adaptativa(1280, 600, 1, 200), 2u);
}

}  // namespace
}  // namespace qor::host

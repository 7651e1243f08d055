#include "qor-host/sessao/preset_de_qualidade.hpp"

#include <gtest/gtest.h>

#include "qor-host/testes/linhas_de_log.hpp"

namespace qor::host {
namespace {

TEST(PresetDeQualidade, CadaPresetDaSeusNumerosERotulos) {
  struct Caso {
    std::uint8_t byte;
    PresetDeQualidade preset;
    ValoresDoPreset valores;
    std::string_view rotulo, em_ingles;
  };
  const Caso casos[] = {
      {0, PresetDeQualidade::Velocidade, {30, 1000, 1500}, "Velocidade", "Speed"},
      {1, PresetDeQualidade::Balanceado, {60, 2000, 5000}, "Balanceado", "Balanced"},
      {2, PresetDeQualidade::Qualidade, {60, 4000, 8000}, "Qualidade", "Quality"},
      // A byte from elsewhere reads as the default.
      {3, PresetDeQualidade::Balanceado, {60, 2000, 5000}, "Balanceado", "Balanced"},
      {255, PresetDeQualidade::Balanceado, {60, 2000, 5000}, "Balanceado", "Balanced"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(int{c.byte});
    auto p = preset_do_byte(c.byte);
    EXPECT_EQ(p, c.preset);
    EXPECT_EQ(valores_do_preset(p), c.valores);
    EXPECT_EQ(rotulo(p), c.rotulo);
    EXPECT_EQ(rotulo_em_ingles(p), c.em_ingles);
  }
  EXPECT_EQ(kPresetPadrao, PresetDeQualidade::Balanceado);
  EXPECT_EQ(byte_do_preset(PresetDeQualidade::Qualidade), 2);
}

TEST(PresetDeQualidade, PedidoAcimaDoTetoEhCortadoComUmaLinhaEOResto_Passa) {
  struct Caso {
    std::uint32_t pedido, teto, esperado;
    bool linha;
  };
  const Caso casos[] = {
      {8000, 1500, 1500, true},
      {5001, 5000, 5000, true},
      {5000, 5000, 5000, false},
      {8000, 8000, 8000, false},
      {1500, 8000, 1500, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.pedido << " contra " << c.teto);
    teste::LinhasDeLog log;
    EXPECT_EQ(limitar_pedido_de_qualidade(c.pedido, c.teto), c.esperado);
    auto linhas = log.com("pedido de qualidade limitado pelo teto do host");
    if (c.linha) {
      ASSERT_EQ(linhas.size(), 1u);
      EXPECT_NE(linhas[0].find(" INFO qor_host::sessao:"), std::string::npos) << linhas[0];
      EXPECT_NE(linhas[0].find(fmt::format("pedido={} teto={}", c.pedido, c.teto)), std::string::npos) << linhas[0];
    } else {
      EXPECT_TRUE(log.linhas().empty());
    }
  }
}

}  // namespace
}  // namespace qor::host

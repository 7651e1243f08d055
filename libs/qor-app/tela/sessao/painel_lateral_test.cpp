#include "qor-app/tela/sessao/painel_lateral.hpp"

#include <gtest/gtest.h>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/paineis.hpp"
#include "qor-app/tela/testes/quadros_sem_janela.hpp"

namespace qor::app {
namespace {

TEST(PainelLateral, TheWidthStaysWithin200AndTheWindowsLimit) {
  struct Caso {
    float guardada, janela;
    std::optional<float> ponteiro;
    float esperada;
  };
  const Caso casos[] = {
      {260, 1000, std::nullopt, 260},  // 0.45 × 1000 = 450 allows it
      {500, 1000, std::nullopt, 450},
      {260, 600, std::nullopt, 260},   // 270 clamps up to 320
      {400, 600, std::nullopt, 320},   // a window that shrank
      {300, 2000, std::nullopt, 300},  // 900 clamps down to 560
      {100, 1000, std::nullopt, 200},
      {260, 1000, 700.0f, 300},        // dragging: the pointer's distance to the right edge
      {260, 1000, 100.0f, 450},
      {260, 1000, 950.0f, 200},
  };
  for (const auto& c : casos)
    EXPECT_FLOAT_EQ(largura_lateral(c.guardada, c.janela, c.ponteiro), c.esperada)
        << c.guardada << " " << c.janela << " " << c.ponteiro.value_or(-1);
}

TEST(PainelLateral, DraggingItsEdgeSetsTheWidthAndTheStatisticsPanelTakesTheLeft) {
  testes::QuadrosSemJanela quadros;  // 1000 × 660
  Aplicativo app;
  app.aba_ativa.painel_lateral = kPainelChat;
  app.aba_ativa.estatisticas_visiveis = true;
  ImVec2 livre_min, livre_max;
  auto desenhar = [&] {
    Paineis p;
    paineis_laterais(app, p);
    livre_min = p.canto_min();
    livre_max = p.canto_max();
  };
  quadros.quadro(desenhar);
  quadros.quadro(desenhar);
  EXPECT_FLOAT_EQ(livre_min.x, 220);
  EXPECT_FLOAT_EQ(livre_max.x, 1000 - 260);
  ASSERT_NE(quadros.janela("##painel_lateral"), nullptr);
  EXPECT_FLOAT_EQ(quadros.janela("##painel_lateral")->Size.x, 260);
  quadros.ponteiro_em(ImVec2(741, 300));
  quadros.quadro(desenhar);
  quadros.botao(true);
  quadros.quadro(desenhar);
  quadros.ponteiro_em(ImVec2(700, 300));
  quadros.quadro(desenhar);
  quadros.botao(false);
  quadros.quadro(desenhar);
  EXPECT_FLOAT_EQ(app.largura_do_painel_lateral, 300);
  app.aba_ativa.painel_lateral = kSemPainel;
  quadros.quadro(desenhar);
  EXPECT_FLOAT_EQ(livre_max.x, 1000);
}

}  // namespace
}  // namespace qor::app

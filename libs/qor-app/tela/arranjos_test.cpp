#include "qor-app/tela/arranjos.hpp"

#include <gtest/gtest.h>

#include "qor-app/tela/testes/quadros_sem_janela.hpp"

namespace qor::app {
namespace {

constexpr ImGuiWindowFlags kFixa = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings;

TEST(Arranjos, ItemsWrapToTheNextRowWhenTheyNoLongerFit) {
  testes::QuadrosSemJanela q;
  std::vector<ImVec2> posicoes;
  q.quadro([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 300));
    ImGui::Begin("linhas", nullptr, kFixa);
    for (int i = 0; i < 5; ++i) {
      if (i > 0) seguir_na_linha(100);
      posicoes.push_back(ImGui::GetCursorScreenPos());
      ImGui::Dummy(ImVec2(100, 20));
    }
    ImGui::End();
  });
  // 300 wide less 16 of margin each side holds two of 100 and their gap.
  ASSERT_EQ(posicoes.size(), 5u);
  EXPECT_EQ(posicoes[1].y, posicoes[0].y);
  EXPECT_GT(posicoes[1].x, posicoes[0].x + 100);
  EXPECT_GT(posicoes[2].y, posicoes[0].y);
  EXPECT_EQ(posicoes[2].x, posicoes[0].x);
  EXPECT_EQ(posicoes[3].y, posicoes[2].y);
  EXPECT_GT(posicoes[4].y, posicoes[2].y);
}

TEST(Arranjos, ARowFromTheRightEndsAtTheRightMargin) {
  testes::QuadrosSemJanela q;
  ImVec2 primeiro, segundo;
  q.quadro([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("direita", nullptr, kFixa);
    LinhaDaDireita linha;
    linha.proximo(50, 6);
    primeiro = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(50, 20));
    linha.proximo(80);
    segundo = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(80, 20));
    ImGui::End();
  });
  EXPECT_FLOAT_EQ(primeiro.x, 400 - 16 - 50);
  EXPECT_FLOAT_EQ(segundo.x, 400 - 16 - 50 - 6 - 80);
  EXPECT_FLOAT_EQ(primeiro.y, segundo.y);
}

TEST(Arranjos, ACardFramesItsContentsWithItsMargin) {
  testes::QuadrosSemJanela q;
  ImVec2 conteudo, cartao_min, cartao_max;
  q.quadro([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("cartao", nullptr, kFixa);
    comecar_cartao();
    conteudo = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(100, 40));
    terminar_cartao();
    cartao_min = ImGui::GetItemRectMin();
    cartao_max = ImGui::GetItemRectMax();
    ImGui::End();
  });
  EXPECT_FLOAT_EQ(conteudo.x - cartao_min.x, 12);
  EXPECT_FLOAT_EQ(conteudo.y - cartao_min.y, 12);
  EXPECT_GE(cartao_max.y - (conteudo.y + 40), 12);
}

TEST(Arranjos, TheSpinnerAsksForTheNextFrame) {
  testes::QuadrosSemJanela q;
  Redesenho r;
  q.quadro([&] {
    ImGui::Begin("g");
    girador(8, q.agora, r);
    ImGui::End();
  });
  ASSERT_TRUE(r.ate);
  EXPECT_LE(*r.ate - q.agora, std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace qor::app

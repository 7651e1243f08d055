#include "qor-app/tela/barras.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qor-app/tela/paineis.hpp"
#include "qor-app/tela/paleta.hpp"
#include "qor-app/tela/testes/quadros_sem_janela.hpp"

namespace qor::app {
namespace {

class Barras : public ::testing::Test {
 protected:
  void desenhar() {
    Paineis paineis;
    EstadoDaConexao conexao{registrado, conectando};
    paineis.topo(kPainelSuperior, Paleta::atual().fundo, {18, 12, 12}, [&] {
      barra_superior({inicio_sobre_a_sessao, mostrar_configuracoes, conexao});
    });
    paineis.base(kPainelDeStatus, Paleta::atual().painel, {8, 0, 0}, [&] { barra_de_status(conexao, status); });
    paineis.central("##central", Paleta::atual().fundo, {16, 16, 16}, [] {});
    if (sessao) alternador_da_barra(paineis.canto_min(), paineis.canto_max(), barra_visivel);
  }
  void mostrar() {
    q.quadro([&] { desenhar(); });
    q.quadro([&] { desenhar(); });
  }
  void clicar(ImVec2 pos) {
    q.clicar(pos, [&] { desenhar(); });
  }
  // How many vertices the last frame drew in `cor`.
  long vertices_em(ImU32 cor) {
    long n = 0;
    ImDrawData* d = ImGui::GetDrawData();
    for (int i = 0; i < d->CmdListsCount; ++i)
      n += std::count_if(d->CmdLists[i]->VtxBuffer.begin(), d->CmdLists[i]->VtxBuffer.end(),
                         [&](const ImDrawVert& v) { return v.col == cor; });
    return n;
  }
  ImVec2 engrenagem() {
    ImGuiWindow* j = q.janela(kPainelSuperior);
    EXPECT_NE(j, nullptr);
    return ImVec2(j->Pos.x + j->Size.x - 18 - 7, j->Pos.y + j->Size.y / 2);
  }

  testes::QuadrosSemJanela q;
  bool registrado = false, conectando = false, inicio_sobre_a_sessao = false, mostrar_configuracoes = false;
  bool sessao = false, barra_visivel = false;
  std::string status = "desconectado — informe o servidor e clique Conectar";
};

TEST_F(Barras, TheConnectionStateColoursItsTextAndTheStatusDot) {
  struct Caso {
    bool registrado, conectando;
    ImU32 cor;
    const char* texto;
  };
  const Paleta& p = Paleta::clara();
  const Caso casos[] = {
      {true, false, p.sucesso, "● conectado"},
      {true, true, p.sucesso, "● conectado"},
      {false, true, p.aviso, "● conectando…"},
      {false, false, p.texto_fraco, "● sem conexão"},
  };
  for (const auto& c : casos) {
    registrado = c.registrado;
    conectando = c.conectando;
    mostrar();
    EXPECT_STREQ(texto_da_conexao({c.registrado, c.conectando}), c.texto);
    // The state text's glyphs and the dot's circle both come in the colour;
    // the other states' colours draw nothing.
    EXPECT_GT(vertices_em(c.cor), 40) << c.texto;
    for (ImU32 outra : {p.sucesso, p.aviso}) {
      if (outra != c.cor) {
        EXPECT_EQ(vertices_em(outra), 0) << c.texto;
      }
    }
  }
}

TEST_F(Barras, TheGearOpensAndClosesTheSettings) {
  mostrar();
  clicar(engrenagem());
  EXPECT_TRUE(mostrar_configuracoes);
  clicar(engrenagem());
  EXPECT_FALSE(mostrar_configuracoes);
}

TEST_F(Barras, TheWayBackToTheSessionShowsOnlyWithASessionBehind) {
  mostrar();
  float sem_linha = q.janela(kPainelSuperior)->Size.y;
  inicio_sobre_a_sessao = true;
  mostrar();
  ImGuiWindow* j = q.janela(kPainelSuperior);
  EXPECT_GT(j->Size.y, sem_linha + 20);
  clicar(ImVec2(j->Pos.x + 18 + 20, j->Pos.y + 12 + 10));
  EXPECT_FALSE(inicio_sobre_a_sessao);
  EXPECT_FALSE(mostrar_configuracoes);
}

TEST_F(Barras, TheToggleHangsFromTheCentralAreaAndFlipsTheBar) {
  sessao = true;
  mostrar();
  ImGuiWindow* a = q.janela(kAlternadorDaBarra);
  ASSERT_NE(a, nullptr);
  ImGuiWindow* topo = q.janela(kPainelSuperior);
  EXPECT_NEAR(a->Pos.x, 500 - 38, 0.5);
  EXPECT_NEAR(a->Pos.y, topo->Pos.y + topo->Size.y, 0.5);
  clicar(ImVec2(500, a->Pos.y + 7));
  EXPECT_TRUE(barra_visivel);
  EXPECT_GT(vertices_em(Paleta::clara().destaque), 0);  // filled in the accent under the pointer
  clicar(ImVec2(500, a->Pos.y + 7));
  EXPECT_FALSE(barra_visivel);
}

}  // namespace
}  // namespace qor::app

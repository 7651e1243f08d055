#include "qor-app/tela/sessao/abas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor-app/tela/testes/sessao_de_teste.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"

namespace qor::app {
namespace {

using testes::AplicativoDeTeste;
using testes::SessaoFalsa;

// The strip as the person sees it: labels in order, the active one marked.
std::string faixa(const Aplicativo& app) {
  std::string s;
  for (std::size_t p = 0; p <= app.abas.size(); ++p) {
    bool ativa = p == app.posicao_da_aba_ativa;
    const AbaDeSessao& a = ativa ? app.aba_ativa : app.abas[p < app.posicao_da_aba_ativa ? p : p - 1];
    if (!s.empty()) s += " ";
    s += (ativa ? "*" : "") + rotulo_da_aba(a, ativa);
  }
  return s;
}

constexpr std::uint32_t A = 111111111, B = 222222222, C = 333333333;

struct TresAbas : ::testing::Test {
  void SetUp() override {
    sessoes.push_back(t.abrir(A));
    sessoes.push_back(t.abrir(B));
    sessoes.push_back(t.abrir(C));
    ASSERT_EQ(faixa(t.app), "111 111 111 222 222 222 *333 333 333");
  }
  testes::AmbienteTemporario ambiente;
  AplicativoDeTeste t;
  std::vector<SessaoFalsa> sessoes;
};

TEST_F(TresAbas, GoingToATabBringsItForwardWithoutChangingTheOrder) {
  ir_para_aba(t.app, 2);  // the active one
  EXPECT_EQ(faixa(t.app), "111 111 111 222 222 222 *333 333 333");
  ir_para_aba(t.app, 7);  // no such position
  EXPECT_EQ(faixa(t.app), "111 111 111 222 222 222 *333 333 333");
  ir_para_aba(t.app, 0);
  EXPECT_EQ(faixa(t.app), "*111 111 111 222 222 222 333 333 333");
  ir_para_aba(t.app, 1);
  EXPECT_EQ(faixa(t.app), "111 111 111 *222 222 222 333 333 333");
  for (auto& s : sessoes) EXPECT_FALSE(s.canais_fechados());
  // The tab in front is the one whose input channel the view feeds.
  ASSERT_TRUE(t.app.aba_ativa.entrada);
  t.app.aba_ativa.entrada->tentar_enviar({proto::InputEvent::ReleaseAll{}});
  EXPECT_EQ(sessoes[1].entradas().size(), 1u);
}

TEST_F(TresAbas, ClosingTabsBringsTheNeighbourForwardAndEndsOnlyThatSession) {
  struct Caso {
    const char* nome;
    std::size_t ir_antes;
    std::size_t fechar;
    const char* faixa;
    int fechada;  // the session that sees its channels closed
  };
  const Caso casos[] = {
      {"active middle: its right neighbour, same place", 1, 1, "111 111 111 *333 333 333", 1},
      {"active last: its left neighbour", 2, 2, "111 111 111 *222 222 222", 2},
      {"background left of the active one", 2, 0, "222 222 222 *333 333 333", 0},
      {"background right of the active one", 0, 2, "*111 111 111 222 222 222", 2},
      {"no such position", 2, 5, "111 111 111 222 222 222 *333 333 333", -1},
  };
  for (const auto& c : casos) {
    testes::AmbienteTemporario ambiente_do_caso;
    AplicativoDeTeste u;
    std::vector<SessaoFalsa> s;
    for (auto id : {A, B, C}) s.push_back(u.abrir(id));
    ir_para_aba(u.app, c.ir_antes);
    fechar_aba(u.app, c.fechar);
    EXPECT_EQ(faixa(u.app), c.faixa) << c.nome;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s[i].canais_fechados(), i == c.fechada) << c.nome << " " << i;
    EXPECT_TRUE(u.app.em_sessao) << c.nome;
  }
}

TEST_F(TresAbas, DisconnectingSkipsAnEndedTabAndLeavesTheDisconnectedOneOut) {
  // The first background tab's session ended: it stays, marked and weak.
  t.app.abas[0].encerrada = true;
  EXPECT_EQ(faixa(t.app), "111 111 111 (encerrada) 222 222 222 *333 333 333");
  encerrar_aba_ativa(t.app);
  EXPECT_EQ(faixa(t.app), "111 111 111 (encerrada) *222 222 222");
  EXPECT_TRUE(t.app.em_sessao);
  EXPECT_TRUE(sessoes[2].canais_fechados());
  EXPECT_FALSE(sessoes[1].canais_fechados());
}

TEST(Abas, ClosingTheOnlyTabShowsTheHomeScreenAndEndsItsSession) {
  testes::AmbienteTemporario ambiente;
  AplicativoDeTeste t;
  SessaoFalsa s = t.abrir(A);
  t.app.tela_cheia = true;
  t.app.inicio_sobre_a_sessao = true;
  t.app.aba_ativa.ajustar_resolucao = true;
  t.app.aba_ativa.teto_fps = 30;
  fechar_aba(t.app, 0);
  EXPECT_FALSE(t.app.em_sessao);
  EXPECT_FALSE(t.app.tela_cheia);
  EXPECT_FALSE(t.app.inicio_sobre_a_sessao);
  EXPECT_FALSE(t.app.aba_ativa.ajustar_resolucao);
  EXPECT_EQ(t.app.aba_ativa.teto_fps, 0u);
  EXPECT_TRUE(s.canais_fechados());
}

TEST(Abas, ATabWhoseSessionEndedNeverReturnsToTheStripWhenAnotherOpens) {
  testes::AmbienteTemporario ambiente;
  AplicativoDeTeste t;
  SessaoFalsa a = t.abrir(A);
  encerrar_aba_ativa(t.app);  // its session ended while it was in front
  SessaoFalsa b = t.abrir(B);
  EXPECT_TRUE(t.app.abas.empty());
  EXPECT_EQ(faixa(t.app), "*222 222 222");
}

TEST(Abas, OpeningAnOpenPeerGivesAFreshTabInItsPlace) {
  testes::AmbienteTemporario ambiente;
  AplicativoDeTeste t;
  SessaoFalsa a = t.abrir(A);
  SessaoFalsa b = t.abrir(B);
  t.app.aba_ativa.encaixe = kPreencher;
  // The active tab's peer: same place, a fresh record, the old session ended.
  SessaoFalsa b2 = t.abrir(B);
  EXPECT_EQ(faixa(t.app), "111 111 111 *222 222 222");
  EXPECT_EQ(t.app.aba_ativa.encaixe, kTamanhoReal);
  EXPECT_TRUE(b.canais_fechados());
  // A background tab's peer: brought forward, the order kept.
  SessaoFalsa a2 = t.abrir(A);
  EXPECT_EQ(faixa(t.app), "*111 111 111 222 222 222");
  EXPECT_TRUE(a.canais_fechados());
  EXPECT_FALSE(b2.canais_fechados());
  EXPECT_FALSE(a2.canais_fechados());
}

TEST(Abas, LabelsOfTabsWithoutANameAndOfEndedOnes) {
  AbaDeSessao aba;
  EXPECT_EQ(rotulo_da_aba(aba, true), "esta sessão");
  EXPECT_EQ(rotulo_da_aba(aba, false), "sessão");
  aba.nome = "Oficina";
  aba.encerrada = true;
  EXPECT_EQ(rotulo_da_aba(aba, false), "Oficina (encerrada)");
}

}  // namespace
}  // namespace qor::app

#include "qor-app/tela/sessao/barra_da_sessao.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "qor-app/tela/testes/quadros_sem_janela.hpp"
#include "qor-app/tela/testes/sessao_de_teste.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/captura_de_log.hpp"

namespace qor::app {
namespace {

using namespace std::chrono_literals;
using proto::InputEvent;
using proto::Key;
namespace cmd = viewer::comando_da_sessao;

struct Barra : ::testing::Test {
  void SetUp() override { s = t.abrir(123456789); }
  std::vector<viewer::ComandoDaSessao> comandos() { return s.comandos_recebidos(); }
  testes::AmbienteTemporario ambiente;
  testes::AplicativoDeTeste t;
  testes::SessaoFalsa s;
};

template <class T>
std::vector<std::uint32_t> valores(const std::vector<viewer::ComandoDaSessao>& cs, std::uint32_t T::*campo) {
  std::vector<std::uint32_t> v;
  for (const auto& c : cs)
    if (auto* x = std::get_if<T>(&c)) v.push_back(x->*campo);
  return v;
}

TEST_F(Barra, APresetSendsItsCeilingOnlyWhenItChanges) {
  escolher_preset(t.app, 1);  // already balanced
  escolher_preset(t.app, 0);
  escolher_preset(t.app, 2);
  escolher_preset(t.app, 2);
  escolher_preset(t.app, 1);
  EXPECT_EQ(valores(comandos(), &cmd::Qualidade::max_kbps), (std::vector<std::uint32_t>{1500, 8000, 5000}));
}

TEST_F(Barra, AutomaticFrameRateSendsZeroAndReadsAuto) {
  escolher_teto_de_quadros(t.app, 30);
  EXPECT_EQ(rotulo_do_teto(t.app.aba_ativa.teto_fps), "30 fps");
  escolher_teto_de_quadros(t.app, 0);
  escolher_teto_de_quadros(t.app, 0);
  EXPECT_EQ(valores(comandos(), &cmd::TetoDeQuadros::fps), (std::vector<std::uint32_t>{30, 0}));
  EXPECT_EQ(rotulo_do_teto(t.app.aba_ativa.teto_fps), "Auto");
}

TEST_F(Barra, ChoosingAScreenSendsItEvenWithNoneChosenBefore) {
  t.app.aba_ativa.telas = {{4, "Tela 1", 1920, 1080, false}, {5, "Tela 2", 1280, 1024, false}};
  EXPECT_EQ(rotulo_da_tela_escolhida(t.app), "—");
  escolher_tela(t.app, 4);
  escolher_tela(t.app, 4);
  EXPECT_EQ(rotulo_da_tela_escolhida(t.app), "Tela 1");
  EXPECT_EQ(valores(comandos(), &cmd::SelecionarTela::id), (std::vector<std::uint32_t>{4}));
  t.app.aba_ativa.tela_escolhida = 99;
  EXPECT_EQ(rotulo_da_tela_escolhida(t.app), "—");
}

TEST_F(Barra, SidePanelButtonsAndAnotherMachine) {
  alternar_painel(t.app, kPainelArquivos);
  alternar_painel(t.app, kPainelChat);
  EXPECT_EQ(t.app.aba_ativa.painel_lateral, kPainelChat);
  alternar_painel(t.app, kPainelChat);
  EXPECT_EQ(t.app.aba_ativa.painel_lateral, kSemPainel);
  t.app.id_digitado = "987 654 321";
  std::strcpy(t.app.senha_digitada.buffer(), "x");
  abrir_outra_maquina(t.app);
  EXPECT_TRUE(t.app.id_digitado.empty());
  EXPECT_TRUE(t.app.senha_digitada.empty());
  EXPECT_TRUE(t.app.inicio_sobre_a_sessao);
  EXPECT_FALSE(s.canais_fechados());
}

TEST_F(Barra, SpecialKeysPutTheirExactEventsOnTheInputChannel) {
  enviar_alt_com_tecla(t.app, Key::Tab);
  EXPECT_EQ(s.entradas(),
            (std::vector<InputEvent>{{InputEvent::Key{Key::AltLeft, true}}, {InputEvent::Key{Key::Tab, true}},
                                     {InputEvent::Key{Key::Tab, false}}, {InputEvent::Key{Key::AltLeft, false}}}));
  // Room for one: the press goes, the release is tried and dropped.
  for (std::size_t i = 0; i < kCapacidadeDeEntradaDaAba - 1; ++i)
    t.app.aba_ativa.entrada->tentar_enviar({InputEvent::ReleaseAll{}});
  enviar_tecla(t.app, Key::MetaLeft);
  auto v = s.entradas();
  ASSERT_EQ(v.size(), kCapacidadeDeEntradaDaAba);
  EXPECT_EQ(v.back(), (InputEvent{InputEvent::Key{Key::MetaLeft, true}}));
}

TEST_F(Barra, FitResolutionAsksAfter600MsForAtLeast320By240AndBeyond16Px) {
  testes::CapturaDeLog log;
  Relogio::time_point t0{std::chrono::hours(3)};
  Redesenho r;
  definir_ajuste_de_resolucao(t.app, true, t0);
  pedir_ajuste_de_resolucao(t.app, 1000, 600, 1.0f, t0 + 599ms, r);
  EXPECT_EQ(r.ate, t0 + 599ms + 600ms);
  EXPECT_TRUE(comandos().empty());
  pedir_ajuste_de_resolucao(t.app, 1000.4f, 600, 1.0f, t0 + 600ms, r);
  auto cs = comandos();
  ASSERT_EQ(cs.size(), 1u);
  auto* a = std::get_if<cmd::AjustarResolucao>(&cs[0]);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->largura, 1000u);
  EXPECT_EQ(a->altura, 600u);
  EXPECT_EQ(log.contar("pedindo resolução à máquina remota"), 1u);
  // Within 16 px: nothing, however long.
  pedir_ajuste_de_resolucao(t.app, 1016, 584, 1.0f, t0 + 5s, r);
  pedir_ajuste_de_resolucao(t.app, 1016, 584, 1.0f, t0 + 10s, r);
  EXPECT_TRUE(comandos().empty());
  // Too small: never, and no wait starts.
  pedir_ajuste_de_resolucao(t.app, 319, 600, 1.0f, t0 + 11s, r);
  pedir_ajuste_de_resolucao(t.app, 319, 600, 1.0f, t0 + 12s, r);
  EXPECT_TRUE(comandos().empty());
  // Beyond 16 px: a new wait, then the size of the frame where it ends.
  pedir_ajuste_de_resolucao(t.app, 1200, 700, 1.0f, t0 + 13s, r);
  pedir_ajuste_de_resolucao(t.app, 1010, 610, 2.0f, t0 + 13s + 600ms, r);
  cs = comandos();
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(std::get<cmd::AjustarResolucao>(cs[0]).largura, 2020u);
  // Off: 0×0 asks for the host's own mode.
  definir_ajuste_de_resolucao(t.app, false, t0 + 20s);
  cs = comandos();
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(std::get<cmd::AjustarResolucao>(cs[0]).largura, 0u);
  EXPECT_EQ(std::get<cmd::AjustarResolucao>(cs[0]).altura, 0u);
  EXPECT_FALSE(t.app.aba_ativa.resolucao_pedida);
}

TEST_F(Barra, WithoutACommandChannelTheWaitStillEndsAndNothingIsLogged) {
  testes::CapturaDeLog log;
  Relogio::time_point t0{std::chrono::hours(3)};
  Redesenho r;
  definir_ajuste_de_resolucao(t.app, true, t0);
  t.app.aba_ativa.comandos_da_sessao.reset();
  pedir_ajuste_de_resolucao(t.app, 800, 600, 1.0f, t0 + 1s, r);
  EXPECT_FALSE(t.app.aba_ativa.ajuste_pendente_desde);
  EXPECT_EQ(t.app.aba_ativa.resolucao_pedida, (Tamanho{800, 600}));
  EXPECT_EQ(log.contar("pedindo resolução"), 0u);
}

TEST_F(Barra, RelativeMouseStartsAfreshAndMuteIsLocal) {
  t.app.aba_ativa.ultima_posicao_enviada = PontoRemoto{1, 2};
  definir_mouse_relativo(t.app, true);
  EXPECT_FALSE(t.app.aba_ativa.ultima_posicao_enviada);
  EXPECT_EQ(s.mudo, t.app.mudo);  // the session reads the window's flag
}

// The whole session view in headless frames: the strip with two tabs, the
// toolbar, the menu, and a click on "Desconectar".
TEST(VistaDaSessao, DrawsTheStripAndToolbarAndDisconnects) {
  testes::AmbienteTemporario ambiente;
  testes::AplicativoDeTeste t;
  testes::SessaoFalsa a = t.abrir(111111111);
  testes::SessaoFalsa b = t.abrir(222222222);
  t.app.barra_visivel = true;
  t.app.aba_ativa.telas = {{4, "Tela 1", 1920, 1080, false}, {5, "Tela 2", 1280, 1024, false}};
  testes::QuadrosSemJanela quadros;
  std::vector<EventoDeEntrada> nenhum;
  auto desenhar = [&] {
    Redesenho r;
    Quadro q{quadros.agora, nenhum, r, 0};
    t.app.atualizar(q);
  };
  quadros.quadro(desenhar);
  quadros.quadro(desenhar);
  ASSERT_NE(quadros.janela("##faixa_de_abas"), nullptr);
  ImGuiWindow* barra = quadros.janela("##barra_da_sessao");
  ASSERT_NE(barra, nullptr);
  // "Desconectar" is the toolbar's first item.
  ImVec2 canto = barra->DC.CursorStartPos;
  quadros.clicar(ImVec2(canto.x + 20, canto.y + 10 + 4), desenhar);
  EXPECT_TRUE(b.canais_fechados());
  EXPECT_FALSE(a.canais_fechados());
  EXPECT_EQ(t.app.aba_ativa.peer, proto::PeerId::novo(111111111).value());
  EXPECT_TRUE(t.app.abas.empty());
}

}  // namespace
}  // namespace qor::app

/*
 * Tests the notice rules in two layers. The first tests call the queue, ageing and colour
 * functions directly with made-up times, mostly through tables of cases. The Overlay tests then
 * run whole frames with a button filling the display underneath, and click at points worked out
 * from the overlay window's own position and size. What they observe is the queue, the clipboard,
 * the redraw request and the count of clicks that reached the button.
 */
#include "qor-app/tela/notificacoes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor-app/tela/paleta.hpp"
#include "qor-app/tela/testes/quadros_sem_janela.hpp"

namespace qor::app {
namespace {

using namespace std::chrono_literals;
using Tipo = TipoDeNotificacao;
constexpr Tipo I = Tipo::Info, S = Tipo::Sucesso, E = Tipo::Erro;

std::vector<std::string> textos(const std::vector<Notificacao>& ns) {
  std::vector<std::string> t;
  for (const auto& n : ns) t.push_back(n.texto);
  return t;
}

TEST(Notificacoes, TheCapOfFourDropsTheOldestThatIsNotAnError) {
  struct Caso {
    std::vector<Tipo> antes;  // queued as "0", "1", ...
    Tipo nova;
    std::vector<std::string> restam;
  };
  const Caso casos[] = {
      {{I, I, I, I}, I, {"1", "2", "3", "nova"}},
      {{E, I, I, I}, I, {"0", "2", "3", "nova"}},
      {{E, E, E, E}, S, {"1", "2", "3", "nova"}},
      {{E, S, E, E}, E, {"0", "2", "3", "nova"}},
      {{I, I, I}, E, {"0", "1", "2", "nova"}},
      {{}, I, {"nova"}},
  };
  // Every notice gets the same time, so the order of removal can come only from the position in
  // the queue.
  Relogio::time_point t{};
  for (const auto& c : casos) {
    std::vector<Notificacao> ns;
    std::string status;
    for (std::size_t i = 0; i < c.antes.size(); ++i) notificar(ns, status, std::to_string(i), c.antes[i], t);
    notificar(ns, status, "nova", c.nova, t);
    EXPECT_EQ(textos(ns), c.restam);
    EXPECT_EQ(status, "nova");
  }
}

TEST(Notificacoes, StatusFollowsEveryNoticeEvenOneTheCapLaterDrops) {
  std::vector<Notificacao> ns;
  std::string status;
  notificar(ns, status, "primeira", I, {});
  // The first three fill the queue to four; the fourth pushes out "primeira".
  for (int i = 0; i < 4; ++i) notificar(ns, status, "outra", I, {});
  EXPECT_EQ(status, "outra");
  EXPECT_EQ(ns.front().texto, "outra");
}

TEST(Notificacoes, FadingAndExpiryByAge) {
  struct Caso {
    Tipo tipo;
    Relogio::duration idade;
    float opacidade;
    bool venceu;
  };
  // 4300 ms is halfway through the 0.6 s fade. 4600 ms and 4601 ms sit on either side of the
  // strict expiry limit. The negative age stands for a clock reading before the creation time,
  // which counts as age 0.
  const Caso casos[] = {
      {I, 0ms, 1.0f, false},       {I, 3900ms, 1.0f, false},    {I, 4000ms, 1.0f, false},
      {S, 4300ms, 0.5f, false},    {I, 4600ms, 0.0f, false},    {I, 4601ms, 0.0f, true},
      {E, 4601ms, 1.0f, false},    {E, 100h, 1.0f, false},      {I, -5s, 1.0f, false},
  };
  Relogio::time_point criada{std::chrono::hours(10)};
  for (const auto& c : casos) {
    Notificacao n{"x", criada, c.tipo};
    EXPECT_NEAR(n.opacidade(criada + c.idade), c.opacidade, 1e-4) << c.idade.count();
    EXPECT_EQ(n.venceu(criada + c.idade), c.venceu) << c.idade.count();
  }
}

// The expected alphas are rounded: 255 × 0.30 + 0.5 = 77, and 255 × 0.45 + 0.5 = 115.25, truncated
// to 115.
TEST(Notificacoes, FadedColoursKeepTheirTintAndScaleAlpha) {
  EXPECT_EQ(esmaecer(IM_COL32(0x0D, 0x6E, 0x99, 255), 0.5f), IM_COL32(0x0D, 0x6E, 0x99, 128));
  EXPECT_EQ(esmaecer(IM_COL32(1, 2, 3, 255), 0.30f), IM_COL32(1, 2, 3, 77));
  EXPECT_EQ(esmaecer(IM_COL32(1, 2, 3, 255), 0.45f), IM_COL32(1, 2, 3, 115));
  EXPECT_EQ(esmaecer(IM_COL32(1, 2, 3, 255), 0.0f), IM_COL32(1, 2, 3, 0));
  EXPECT_EQ(esmaecer(IM_COL32(1, 2, 3, 255), 1.0f), IM_COL32(1, 2, 3, 255));
}

// Keeps the queue, the status and the click counter across frames, as a real caller would, and
// draws the same two windows in each frame, clicks included.
class Overlay : public ::testing::Test {
 protected:
  // A window-filling button under the overlay tells whether a click went
  // through it.
  void desenhar() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("fundo", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    if (ImGui::Button("baixo", ImGui::GetContentRegionAvail())) ++cliques_no_fundo;
    ImGui::End();
    // Cleared before each draw, so a test sees only what the latest frame asked for.
    redesenho = {};
    mostrar_notificacoes(ns, q.agora, redesenho);
  }
  void quadro() {
    q.quadro([&] { desenhar(); });
  }
  // A window that sizes itself to its contents is measured, hidden, in the
  // frame it appears and placed in the next.
  void mostrar() {
    quadro();
    quadro();
  }
  void clicar(ImVec2 pos) {
    q.clicar(pos, [&] { desenhar(); });
  }
  void notificar_agora(std::string texto, Tipo tipo) { notificar(ns, status, std::move(texto), tipo, q.agora); }

  // The middle of the text and of the "✖" of notice `i` (one line each).
  ImVec2 texto_de(std::size_t i) {
    // Needs a queue that is not empty and an overlay already laid out by mostrar, since the row
    // height is the window's height divided by the number of notices. The x skips the 12 pixel
    // margin, the icon and the item spacing, then goes 3 pixels into the text.
    ImGuiWindow* j = q.janela(kJanelaDasNotificacoes);
    EXPECT_NE(j, nullptr);
    float linha = j->Size.y / static_cast<float>(ns.size());
    float icone = fontes().botao->CalcTextSizeA(13.0f, 1e9f, 0, "!").x;
    return ImVec2(j->Pos.x + 12 + icone + ImGui::GetStyle().ItemSpacing.x + 3, j->Pos.y + linha * (i + 0.5f));
  }
  // Measured back from the window's right edge: the 12 pixel margin, then 6 into the button. The
  // window is as wide as its widest notice, so the point meets the button only when row `i` is
  // about that wide.
  ImVec2 xis_de(std::size_t i) {
    ImGuiWindow* j = q.janela(kJanelaDasNotificacoes);
    float linha = j->Size.y / static_cast<float>(ns.size());
    return ImVec2(j->Pos.x + j->Size.x - 12 - 6, j->Pos.y + linha * (i + 0.5f));
  }

  testes::QuadrosSemJanela q;
  std::vector<Notificacao> ns;
  std::string status;
  Redesenho redesenho;
  int cliques_no_fundo = 0;
};

TEST_F(Overlay, SitsInTheBottomRightCornerAndAsksForRedrawsWhileShown) {
  notificar_agora("pronto", S);
  mostrar();
  ImGuiWindow* j = q.janela(kJanelaDasNotificacoes);
  ASSERT_NE(j, nullptr);
  // The display of these frames is expected to be 1000 by 660, and the overlay keeps 16 pixels
  // from its edges.
  EXPECT_NEAR(j->Pos.x + j->Size.x, 1000 - 16, 0.5);
  EXPECT_NEAR(j->Pos.y + j->Size.y, 660 - 16, 0.5);
  ASSERT_TRUE(redesenho.ate.has_value());
  EXPECT_LE(*redesenho.ate - q.agora, 100ms);

  // Past the 4.6 s life: the next frame drops the notice and returns before asking for a redraw,
  // while the status text stays.
  q.agora += 4700ms;
  quadro();
  EXPECT_TRUE(ns.empty());
  EXPECT_FALSE(redesenho.ate.has_value());
  EXPECT_EQ(status, "pronto");
}

TEST_F(Overlay, ClickingAnErrorCopiesItsTextAndKeepsIt) {
  // The conversion marks in the text would be lost or misread if it were ever used as a format
  // string.
  notificar_agora("não consegui abrir a pasta %s %n", E);
  mostrar();
  clicar(texto_de(0));
  EXPECT_EQ(q.area_de_transferencia, "não consegui abrir a pasta %s %n");
  ASSERT_EQ(ns.size(), 1u);
  EXPECT_EQ(cliques_no_fundo, 0);
  q.agora += 1000h;
  quadro();
  EXPECT_EQ(ns.size(), 1u);
}

TEST_F(Overlay, DismissingTheMiddleErrorKeepsTheOthersInOrder) {
  notificar_agora("um", E);
  notificar_agora("dois", E);
  notificar_agora("três", E);
  mostrar();
  clicar(xis_de(1));
  EXPECT_EQ(textos(ns), (std::vector<std::string>{"um", "três"}));
  // An empty clipboard shows that the click reached the dismiss button and not the text beside it.
  EXPECT_TRUE(q.area_de_transferencia.empty());
}

TEST_F(Overlay, ClicksPassThroughUnlessAnErrorIsShown) {
  notificar_agora("informação", I);
  mostrar();
  clicar(texto_de(0));
  EXPECT_EQ(cliques_no_fundo, 1);

  notificar_agora("falhou", E);
  mostrar();
  clicar(texto_de(1));
  // Still 1 from the first click: with an error in the queue the overlay takes the mouse, so the
  // button below sees nothing new.
  EXPECT_EQ(cliques_no_fundo, 1);
  EXPECT_EQ(q.area_de_transferencia, "falhou");
}

TEST_F(Overlay, StaysAboveAWindowThatTookTheFocus) {
  notificar_agora("falhou", E);
  quadro();
  // The point lies far from the overlay's corner, so the click lands on the background window and
  // gives it the focus.
  clicar(ImVec2(100, 100));  // focuses the window underneath
  quadro();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_FALSE(g.Windows.empty());
  // ImGui keeps this list in display order from back to front, so the last entry is the topmost
  // window.
  EXPECT_STREQ(g.Windows.back()->Name, kJanelaDasNotificacoes);
}

}  // namespace
}  // namespace qor::app

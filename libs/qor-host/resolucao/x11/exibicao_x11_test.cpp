#include "qor-host/resolucao/x11/exibicao_x11.hpp"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "qor-host/resolucao/modo_de_video.hpp"
#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-host/testes/tamanho_da_tela.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::host {
namespace {

using M = ModoDeVideo;
using x11::teste::Xvfb;

// What another client of the server sees: the CRTC's mode and the screen's size.
struct Visto {
  std::optional<M> modo;
  M tela;
  friend bool operator==(const Visto&, const Visto&) = default;
};

Visto visto_de_fora(const std::string& display) {
  auto outra = abrir_exibicao_x11(display);
  EXPECT_TRUE(outra) << outra.error().texto();
  auto tela = teste::tamanho_da_tela(display);
  EXPECT_TRUE(tela);
  if (!outra || !tela) return {};
  return {(*outra)->modo_atual(), *tela};
}

bool lista(const std::vector<ModoListado>& modos, M m) {
  return std::any_of(modos.begin(), modos.end(),
                     [&](const ModoListado& l) { return l.modo == m && l.bits_por_pixel == 24; });
}

TEST(ExibicaoX11, TrocaOModoDaSaidaPrimariaEDevolveOOriginal) {
  auto xorg = Xvfb::iniciar_xorg_dummy();
  ASSERT_TRUE(xorg) << xorg.error();
  auto exibicao = abrir_exibicao_x11(xorg->nome());
  ASSERT_TRUE(exibicao) << exibicao.error().texto();
  Exibicao& e = **exibicao;
  ASSERT_EQ(e.modo_atual(), (M{1920, 1080}));
  const auto modos = e.modos();
  EXPECT_TRUE(lista(modos, {1280, 720}));
  EXPECT_TRUE(lista(modos, {1024, 768}));

  teste::LinhasDeLog log;
  std::optional<M> original;
  ASSERT_EQ(ajustar_resolucao(e, original, 1280, 720), (M{1280, 720}));
  EXPECT_EQ(visto_de_fora(xorg->nome()), (Visto{M{1280, 720}, M{1280, 720}})) << "the screen shrinks with the mode";
  ASSERT_EQ(ajustar_resolucao(e, original, 1100, 800), (M{1024, 768}));
  EXPECT_EQ(visto_de_fora(xorg->nome()), (Visto{M{1024, 768}, M{1024, 768}}));
  EXPECT_EQ(original, (M{1920, 1080}));

  ASSERT_EQ(restaurar_resolucao(e, original), (M{1920, 1080}));
  EXPECT_EQ(visto_de_fora(xorg->nome()), (Visto{M{1920, 1080}, M{1920, 1080}})) << "and grows back";
  EXPECT_EQ(log.com("resolução trocada a pedido do viewer").size(), 3u);
  EXPECT_TRUE(log.com("não consegui").empty());
}

TEST(ExibicaoX11, NoXvfbOUnicoModoEhOTamanhoDaTela) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  auto exibicao = abrir_exibicao_x11(xvfb->nome());
  ASSERT_TRUE(exibicao) << exibicao.error().texto();
  EXPECT_EQ((*exibicao)->modo_atual(), (M{1920, 1080}));
  teste::LinhasDeLog log;
  std::optional<M> original;
  // Nothing fits the request: the smallest mode, which is the current one.
  EXPECT_EQ(ajustar_resolucao(**exibicao, original, 1280, 720), (M{1920, 1080}));
  EXPECT_TRUE(log.linhas().empty());
}

TEST(ExibicaoX11, SemServidorNenhumPedidoSeAplica) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  const std::string nome = xvfb->nome();
  xvfb->encerrar();
  EXPECT_FALSE(abrir_exibicao_x11(nome));
  ASSERT_EQ(::setenv("DISPLAY", nome.c_str(), 1), 0);
  auto exibicao = abrir_exibicao();
  ASSERT_NE(exibicao, nullptr);
  std::optional<M> original;
  EXPECT_EQ(ajustar_resolucao(*exibicao, original, 1280, 720), std::nullopt);
  EXPECT_EQ(original, std::nullopt);
}

}  // namespace
}  // namespace qor::host

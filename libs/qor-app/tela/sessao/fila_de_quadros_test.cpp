#include "qor-app/tela/sessao/fila_de_quadros.hpp"

#include <gtest/gtest.h>

#include "qor-app/tela/testes/sessao_de_teste.hpp"
#include "qor-app/testes/captura_de_log.hpp"

namespace qor::app {
namespace {

using namespace std::chrono_literals;
using testes::imagem;

// 90 kHz ticks of a duration.
std::uint32_t ticks(std::chrono::milliseconds d) { return static_cast<std::uint32_t>(d.count() * 90); }

struct Ritmo : ::testing::Test {
  Ritmo() { app.texturas = texturas; }
  void chegar(std::uint32_t carimbo, std::uint8_t cor = 0) {
    app.aba_ativa.quadros_pendentes.push_back(imagem(8, 4, carimbo, cor));
  }
  // One frame at `quando`: whether a picture went to the texture, and the
  // redraw it asked for.
  bool quadro(Relogio::time_point quando) {
    redesenho = {};
    std::size_t antes = texturas->envios.size();
    mostrar_quadro_da_vez(app, quando, redesenho);
    return texturas->envios.size() > antes;
  }
  std::shared_ptr<testes::TexturasFalsas> texturas = std::make_shared<testes::TexturasFalsas>();
  Aplicativo app;
  Redesenho redesenho;
  Relogio::time_point t0{std::chrono::hours(5)};
};

TEST_F(Ritmo, OnePictureWaitsForASecondOneThenBothFollowTheirTimestamps) {
  chegar(1000);
  EXPECT_FALSE(quadro(t0));
  EXPECT_EQ(redesenho.ate, t0);
  EXPECT_FALSE(quadro(t0 + 1s));
  chegar(1000 + ticks(40ms));
  EXPECT_TRUE(quadro(t0 + 1s));  // at once, and it becomes the anchor
  ASSERT_TRUE(app.ancora_de_exibicao);
  EXPECT_EQ(app.ancora_de_exibicao->carimbo, 1000u);
  EXPECT_EQ(redesenho.ate, t0 + 1s);  // one still waits
  EXPECT_FALSE(quadro(t0 + 1s + 39ms));
  EXPECT_EQ(redesenho.ate, t0 + 1s + 40ms);
  EXPECT_TRUE(quadro(t0 + 1s + 40ms));
  EXPECT_EQ(app.aba_ativa.tamanho_do_quadro, (Tamanho{8, 4}));
  EXPECT_EQ(app.aba_ativa.quadros_no_intervalo, 2u);
  EXPECT_EQ(app.bytes_de_video_no_intervalo, 2000u);
  // One texture, replaced in place.
  ASSERT_EQ(texturas->envios.size(), 2u);
  EXPECT_TRUE(texturas->envios[0].nova);
  EXPECT_FALSE(texturas->envios[1].nova);
}

TEST_F(Ritmo, ABurstOfSixDropsTwoAndShowsFourAtTheirPace) {
  testes::CapturaDeLog log;
  for (std::uint8_t i = 0; i < 6; ++i) chegar(ticks(33ms) * i, i);
  EXPECT_TRUE(quadro(t0));
  EXPECT_EQ(app.aba_ativa.quadros_descartados, 2u);
  EXPECT_EQ(log.contar("fila de exibição cheia; pulei para o presente"), 2u);
  EXPECT_EQ(log.contar("descartados=1"), 1u);
  EXPECT_EQ(log.contar("descartados=2"), 1u);
  EXPECT_EQ(texturas->envios.back().primeiro_byte, 2);
  std::vector<std::uint8_t> mostrados{2};
  for (auto t = t0 + 1ms; t < t0 + 200ms; t += 1ms) {
    std::size_t antes = texturas->envios.size();
    bool mostrou = quadro(t);
    EXPECT_LE(texturas->envios.size(), antes + 1);  // one per frame at most
    if (mostrou) {
      mostrados.push_back(texturas->envios.back().primeiro_byte);
      EXPECT_EQ(t, t0 + 33ms * (mostrados.size() - 1));
    }
  }
  EXPECT_EQ(mostrados, (std::vector<std::uint8_t>{2, 3, 4, 5}));
}

TEST_F(Ritmo, OnlyTheFirstThreeDropsAndEveryTwoHundredthAreLogged) {
  testes::CapturaDeLog log;
  // Each round overfills a full queue by one.
  for (std::uint32_t i = 0; i < 400; ++i) {
    while (app.aba_ativa.quadros_pendentes.size() <= kMaximoNaFila) chegar(i);
    quadro(t0);
  }
  EXPECT_EQ(app.aba_ativa.quadros_descartados, 400u);
  auto linhas = log.linhas();
  for (const char* n : {"descartados=1", "descartados=2", "descartados=3", "descartados=200", "descartados=400"})
    EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(), [&](const std::string& l) { return l.ends_with(n); }), 1)
        << n;
  EXPECT_EQ(log.contar("fila de exibição cheia"), 5u);
}

TEST_F(Ritmo, LatenessMovesTheAnchorUpTo150MsAndBeyondThatReanchors) {
  chegar(0);
  chegar(ticks(100ms));
  ASSERT_TRUE(quadro(t0));
  // Due at t0+100 ms, shown at t0+200 ms: 100 ms late.
  ASSERT_TRUE(quadro(t0 + 200ms));
  EXPECT_EQ(app.ancora_de_exibicao->instante, t0 + 100ms);
  EXPECT_EQ(app.correcao_de_atraso, 100ms);
  // Due at t0+100+200 = +300 ms, shown at +380 ms: 80 late, only 50 taken.
  chegar(ticks(200ms));
  ASSERT_TRUE(quadro(t0 + 380ms));
  EXPECT_EQ(app.ancora_de_exibicao->instante, t0 + 150ms);
  EXPECT_EQ(app.correcao_de_atraso, 150ms);
  // Due at t0+150+300 = +450 ms, shown 151 ms late: a new anchor.
  chegar(ticks(300ms));
  ASSERT_TRUE(quadro(t0 + 601ms));
  EXPECT_EQ(app.ancora_de_exibicao->carimbo, ticks(300ms));
  EXPECT_EQ(app.ancora_de_exibicao->instante, t0 + 601ms);
  EXPECT_EQ(app.correcao_de_atraso, 0ms);
}

TEST_F(Ritmo, AnOnTimePictureGivesBack5MsAtMostEveryFiveSeconds) {
  chegar(0);
  chegar(ticks(100ms));
  ASSERT_TRUE(quadro(t0));
  ASSERT_TRUE(quadro(t0 + 200ms));  // 100 ms taken
  chegar(ticks(200ms));
  ASSERT_TRUE(quadro(t0 + 300ms));  // exactly on time
  EXPECT_EQ(app.correcao_de_atraso, 95ms);
  EXPECT_EQ(app.ancora_de_exibicao->instante, t0 + 95ms);
  chegar(ticks(300ms));
  ASSERT_TRUE(quadro(t0 + 395ms));  // on time again, within 5 s: kept
  EXPECT_EQ(app.correcao_de_atraso, 95ms);
}

TEST_F(Ritmo, TimestampsGoingBackReanchorAndAWrapKeepsThePace) {
  chegar(0xFFFFF000u);
  chegar(0xFFFFF000u + ticks(40ms));  // wraps past 2^32
  ASSERT_TRUE(quadro(t0));
  EXPECT_FALSE(quadro(t0 + 39ms));
  EXPECT_TRUE(quadro(t0 + 40ms));
  chegar(0x80000000u);  // behind the anchor: a new stream
  EXPECT_TRUE(quadro(t0 + 41ms));
  EXPECT_EQ(app.ancora_de_exibicao->carimbo, 0x80000000u);
  EXPECT_EQ(app.ancora_de_exibicao->instante, t0 + 41ms);
  chegar(0x80000000u + ticks(11000ms));  // more than 10 s ahead
  EXPECT_TRUE(quadro(t0 + 42ms));
  EXPECT_EQ(app.ancora_de_exibicao->instante, t0 + 42ms);
}

TEST_F(Ritmo, AWholeScaleOfTwoMagnifiesByTheNearestPixel) {
  struct Caso {
    float escala;
    bool mais_proximo;
  };
  for (Caso c : {Caso{2.0f, true}, Caso{3.005f, true}, Caso{1.0f, false}, Caso{2.5f, false}, Caso{1.999f, true}}) {
    app.escala_exibida = c.escala;
    app.ancora_de_exibicao.reset();
    chegar(0);
    chegar(1);
    ASSERT_TRUE(quadro(t0));
    EXPECT_EQ(texturas->envios.back().mais_proximo, c.mais_proximo) << c.escala;
    app.aba_ativa.quadros_pendentes.clear();
  }
}

}  // namespace
}  // namespace qor::app

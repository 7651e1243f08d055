#include "qor-audio/bloco.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "qor-audio/testes/linhas_de_log.hpp"

namespace qor::audio {
namespace {

using namespace std::chrono_literals;

void encher(FilaDeAmostras& fila, const std::vector<std::int16_t>& amostras) {
  auto f = fila.travar();
  for (auto s : amostras) f.anexar(s, 1'000'000);
}

std::vector<std::int16_t> sequencia(std::size_t n) {
  std::vector<std::int16_t> r(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<std::int16_t>(i);
  return r;
}

TEST(FilaDeAmostras, GuardaAsMaisNovasDentroDoLimite) {
  FilaDeAmostras fila;
  {
    auto f = fila.travar();
    for (std::int16_t s = 1; s <= 10; ++s) f.anexar(s, 4);
    ASSERT_EQ(f.tamanho(), 4u);
    for (std::int16_t s : {7, 8, 9, 10}) EXPECT_EQ(f.retirar(), s);
    EXPECT_TRUE(f.vazia());
  }
  // Wrapping around the ring and growing past its room keep the order.
  auto f = fila.travar();
  f.reservar(3);
  for (std::int16_t s = 0; s < 2000; ++s) {
    f.anexar(s, 100000);
    if (s % 3 == 0) f.retirar();
  }
  std::int16_t anterior = -1;
  while (!f.vazia()) {
    const auto s = f.retirar();
    ASSERT_EQ(s, anterior == -1 ? s : anterior + 1);
    anterior = s;
  }
  EXPECT_EQ(anterior, 1999);
}

TEST(MontarBloco, Leva48kEstereoComoVeio) {
  FilaDeAmostras fila;
  encher(fila, sequencia(1920 + 10));
  const auto b = montar_bloco(fila, 48000, 2);
  EXPECT_EQ(b.taxa, 48000u);
  EXPECT_EQ(b.canais, 2);
  EXPECT_EQ(b.amostras, sequencia(1920));
  EXPECT_EQ(fila.travar().tamanho(), 10u);
}

TEST(MontarBloco, DuplicaMonoEDescartaCanaisAlemDeDois) {
  {
    FilaDeAmostras fila;
    encher(fila, sequencia(960));
    const auto b = montar_bloco(fila, 48000, 1);
    ASSERT_EQ(b.amostras.size(), 1920u);
    for (std::size_t i = 0; i < 960; ++i) {
      ASSERT_EQ(b.amostras[2 * i], static_cast<std::int16_t>(i));
      ASSERT_EQ(b.amostras[2 * i + 1], static_cast<std::int16_t>(i));
    }
  }
  {
    FilaDeAmostras fila;
    std::vector<std::int16_t> seis;
    for (int q = 0; q < 960; ++q)
      for (int c = 0; c < 6; ++c) seis.push_back(static_cast<std::int16_t>(c < 2 ? q * 10 + c : -7));
    encher(fila, seis);
    const auto b = montar_bloco(fila, 48000, 6);
    ASSERT_EQ(b.amostras.size(), 1920u);
    for (std::size_t q = 0; q < 960; ++q) {
      ASSERT_EQ(b.amostras[2 * q], static_cast<std::int16_t>(q * 10));
      ASSERT_EQ(b.amostras[2 * q + 1], static_cast<std::int16_t>(q * 10 + 1));
    }
  }
}

TEST(MontarBloco, TaxasQueNaoDividemPorCinquentaCompletamComZeros) {
  FilaDeAmostras fila;
  encher(fila, std::vector<std::int16_t>(440 + 4, 300));
  const auto b = montar_bloco(fila, 11025, 2);
  // 440 samples wanted, 957 frames after resampling, 6 zeros to 1,920.
  EXPECT_EQ(fila.travar().tamanho(), 4u);
  ASSERT_EQ(b.amostras.size(), 1920u);
  for (std::size_t i = 0; i < 1914; ++i) ASSERT_EQ(b.amostras[i], 300) << i;
  for (std::size_t i = 1914; i < 1920; ++i) EXPECT_EQ(b.amostras[i], 0) << i;
}

TEST(MontarBloco, FilaVaziaDaSilencioAposOPrazo) {
  FilaDeAmostras fila;
  const auto antes = contador_de_blocos_com_silencio().load();
  const auto inicio = std::chrono::steady_clock::now();
  const auto b = montar_bloco(fila, 44100, 2);
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 200ms);
  EXPECT_EQ(b.amostras, std::vector<std::int16_t>(1920, 0));
  EXPECT_EQ(b.taxa, 48000u);
  EXPECT_EQ(contador_de_blocos_com_silencio().load(), antes + 1);
}

TEST(MontarBloco, AvisaDoSilencioSoNasContagensMarcadas) {
  testes::LinhasDeLog linhas("warn");
  const struct {
    std::uint64_t contagem;  // after the block
    bool avisa;
  } casos[] = {{1, true}, {2, true}, {3, true}, {4, false}, {199, false}, {200, true}, {201, false}, {400, true}};
  FilaDeAmostras fila;
  std::size_t avisos = 0;
  for (const auto& c : casos) {
    contador_de_blocos_com_silencio().store(c.contagem - 1);
    // 100 of the 1,764 samples of 20 ms at 44.1 kHz stereo arrive.
    {
      auto f = fila.travar();
      for (int i = 0; i < 100; ++i) f.anexar(1, 100000);
    }
    (void)montar_bloco(fila, 44100, 2);
    const auto linhas_agora = linhas.com("a fonte de áudio não entregou um bloco inteiro a tempo");
    ASSERT_EQ(linhas_agora.size(), avisos + (c.avisa ? 1 : 0)) << c.contagem;
    if (c.avisa) {
      ++avisos;
      EXPECT_NE(linhas_agora.back().find(fmt::format(
                    "blocos_completados_com_silencio={} amostras_faltando=1664 de=1764", c.contagem)),
                std::string::npos)
          << linhas_agora.back();
    }
  }
}

TEST(MontarBloco, VoltaAssimQueOBlocoChegaNoMeioDaEspera) {
  FilaDeAmostras fila;
  encher(fila, std::vector<std::int16_t>(1000, 9));
  std::atomic<bool> entregue{false};
  std::chrono::steady_clock::time_point entregue_em;
  std::thread produtor([&] {
    // Hand over the rest only once the builder is waiting on a short queue.
    while (fila.travar().tamanho() != 0) std::this_thread::yield();
    entregue_em = std::chrono::steady_clock::now();
    encher(fila, std::vector<std::int16_t>(920, 9));
    entregue = true;
  });
  const auto b = montar_bloco(fila, 48000, 2);
  const auto voltou = std::chrono::steady_clock::now();
  produtor.join();
  ASSERT_TRUE(entregue.load());
  EXPECT_EQ(b.amostras, std::vector<std::int16_t>(1920, 9));
  EXPECT_LT(voltou - entregue_em, 150ms);
}

}  // namespace
}  // namespace qor::audio

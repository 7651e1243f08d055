#include "qor-host/audio.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include <boost/asio/io_context.hpp>

#include "qor-audio/dispositivo/camada_falsa.hpp"
#include "qor-audio/dispositivo/pulse/camada_pulse.hpp"
#include "qor-audio/opus.hpp"
#include "qor-audio/testes/linhas_de_log.hpp"
#include "qor-audio/testes/pulse_privado.hpp"

namespace qor::host {
namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

TEST(CarimboDeAudio, EhAPosicaoA48kHzEmNanossegundos) {
  const struct {
    std::uint64_t posicao;
    std::chrono::nanoseconds carimbo;
  } casos[] = {{0, 0ns}, {960, 20ms}, {9 * 960, 180ms}, {1, 20833ns}, {48000ull * 86400 * 5, std::chrono::hours(24 * 5)}};
  for (const auto& c : casos) EXPECT_EQ(carimbo_de(c.posicao), c.carimbo) << c.posicao;
}

// Fills the fake's capture with `blocos` blocks of 20 ms at once.
void entregar_blocos(audio::SomFalso& som, int blocos) {
  std::vector<float> v(1920, 0.25f);
  std::vector<std::byte> b(v.size() * sizeof(float));
  std::memcpy(b.data(), v.data(), b.size());
  for (int i = 0; i < blocos; ++i) ASSERT_TRUE(som.entregar(b));
}

TEST(AudioDoHost, CanalNaoLidoGuardaQuatroQuadrosEDescartaOResto) {
  audio::testes::LinhasDeLog linhas("qor_host::audio=debug");
  boost::asio::io_context io;
  auto som = audio::SomFalso::criar({});
  auto iniciado = iniciar_audio(io.get_executor(), som->fabrica());
  ASSERT_TRUE(iniciado);
  auto& [audio, quadros] = *iniciado;
  // The source's stream runs once the thread has opened it.
  ASSERT_TRUE(som->esperar_stream(10s)) << "a captura não abriu";
  entregar_blocos(*som, 10);
  ASSERT_TRUE(linhas.esperar("frame de áudio descartado: a rede não está acompanhando", 6, 10s));
  EXPECT_EQ(quadros.na_fila(), 4u);
  for (auto esperado : {0ms, 20ms, 40ms, 60ms}) {
    auto q = quadros.tentar_receber();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->carimbo, esperado);
    EXPECT_FALSE(q->dados.empty());
  }
  // Once the session drops its end the thread ends at its next offer, and
  // dropping the handle returns after the source has been released.
  quadros.fechar();
  { AudioDoHost largado = std::move(audio); }
  EXPECT_FALSE(som->rodando());
}

TEST(AudioDoHost, SemServidorDeSomAvisaEFechaOCanal) {
  audio::testes::LinhasDeLog linhas("qor_host::audio=warn");
  boost::asio::io_context io;
  auto p = audio::testes::PulsePrivado::iniciar();
  ASSERT_TRUE(p) << p.error();
  const std::string ausente = "unix:" + ((*p)->pasta() / "ninguem").string();
  auto iniciado = iniciar_audio(io.get_executor(), audio::fabrica_pulse(ausente));
  ASSERT_TRUE(iniciado);
  auto& [audio, quadros] = *iniciado;
  EXPECT_FALSE(quadros.receber_bloqueando());  // closed: the thread ended
  const auto avisos = linhas.com("áudio indisponível; a sessão seguirá sem som");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("nenhum device de saída de áudio (para loopback) encontrado no Windows"),
            std::string::npos)
      << avisos[0];
}

TEST(AudioDoHost, OTomDoSinkChegaComoQuadrosOpusCarimbadosACada20ms) {
  audio::testes::LinhasDeLog linhas("qor_host::audio=debug");
  boost::asio::io_context io;
  auto p = audio::testes::PulsePrivado::iniciar();
  ASSERT_TRUE(p) << p.error();
  auto iniciado = iniciar_audio(io.get_executor(), audio::fabrica_pulse((*p)->servidor()));
  ASSERT_TRUE(iniciado);
  auto& [audio, quadros] = *iniciado;
  auto tocando = (*p)->tocar(audio::testes::tom(48000, 1000, 16000, 30000), 48000);
  ASSERT_TRUE(tocando) << tocando.error();
  auto decoder = audio::DecoderOpus::novo();
  ASSERT_TRUE(decoder);
  std::vector<std::chrono::nanoseconds> carimbos;
  bool ouviu = false;
  // A fresh null sink holds about 2 s before its monitor delivers.
  const auto prazo = Relogio::now() + 30s;
  while (!ouviu && Relogio::now() < prazo) {
    auto q = quadros.receber_bloqueando();
    ASSERT_TRUE(q) << "o canal fechou";
    carimbos.push_back(q->carimbo);
    auto b = decoder->decodificar(q->dados);
    ASSERT_TRUE(b) << b.error().texto();
    ouviu = audio::testes::tem_tom_de_1khz(b->amostras, 48000);
  }
  ASSERT_TRUE(ouviu) << "o tom não apareceu nos quadros";
  ASSERT_GE(carimbos.size(), 2u);
  EXPECT_EQ(carimbos[0], 0ns);
  // Consecutive unless a frame was dropped on a full channel, and then the
  // gap is one 20 ms step per dropped frame.
  std::size_t saltos = 0;
  for (std::size_t i = 1; i < carimbos.size(); ++i) {
    const auto passo = carimbos[i] - carimbos[i - 1];
    ASSERT_EQ(passo % 20ms, 0ns) << i;
    ASSERT_GT(passo, 0ns) << i;
    saltos += static_cast<std::size_t>(passo / 20ms) - 1;
  }
  EXPECT_EQ(saltos, linhas.com("frame de áudio descartado").size());
  quadros.fechar();
}

}  // namespace
}  // namespace qor::host

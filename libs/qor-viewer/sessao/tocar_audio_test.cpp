#include "qor-viewer/sessao/tocar_audio.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "qor-audio/dispositivo/camada_falsa.hpp"
#include "qor-audio/dispositivo/pulse/camada_pulse.hpp"
#include "qor-audio/opus.hpp"
#include "qor-audio/testes/linhas_de_log.hpp"
#include "qor-audio/testes/pulse_privado.hpp"

namespace qor::viewer {
namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;
using transport::AudioRecebido;
using transport::BytesCompartilhados;

// Opus packets of a 1 kHz tone, 20 ms each.
class PacotesDeTom {
 public:
  PacotesDeTom() : e_(*audio::EncoderOpus::novo(96000)) {}
  AudioRecebido proximo() {
    auto p = e_.codificar({audio::testes::tom(48000, 1000, 16000, 20), 48000, 2});
    EXPECT_TRUE(p);
    return {BytesCompartilhados(std::move(p->dados)), static_cast<std::uint32_t>(p->posicao)};
  }

 private:
  audio::EncoderOpus e_;
};

struct Tarefa {
  boost::asio::io_context io;
  Remetente<AudioRecebido> quadros;
  FlagDeMudo mudo = std::make_shared<std::atomic<bool>>(false);
  bool terminou = false;

  explicit Tarefa(audio::FabricaDeCamada camada) {
    auto canal = criar_canal<AudioRecebido>(io.get_executor(), LimiteDeCanal{.mensagens = 64});
    quadros = std::move(canal.first);
    auto receptor = std::move(canal.second);
    boost::asio::co_spawn(io, tocar_audio(std::move(receptor), mudo, std::move(camada)),
                          [this](std::exception_ptr) { terminou = true; });
  }
  // Runs the task until it waits again.
  void andar() {
    io.restart();
    io.poll();
  }
};

std::vector<std::int16_t> como_i16(const std::vector<std::byte>& b) {
  std::vector<std::int16_t> r(b.size() / 2);
  std::memcpy(r.data(), b.data(), r.size() * 2);
  return r;
}

std::shared_ptr<audio::SomFalso> saida_falsa() {
  return audio::SomFalso::criar({.mistura = audio::FormatoDeStream{2, 48000, audio::FormatoDeAmostra::I16}});
}

TEST(TocarAudio, MudoAntesDoPrimeiroPacoteNaoEnfileiraAteSerDesligado) {
  audio::testes::LinhasDeLog linhas("qor_viewer=debug");
  auto som = saida_falsa();
  Tarefa t(som->fabrica());
  PacotesDeTom tom;
  t.mudo->store(true);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(t.quadros.tentar_enviar(tom.proximo()), ResultadoDoEnvio::Enviado);
  t.andar();
  const auto primeiro = linhas.com("áudio: o primeiro frame CHEGOU do host");
  ASSERT_EQ(primeiro.size(), 1u);
  EXPECT_NE(primeiro[0].find("mudo=true"), std::string::npos) << primeiro[0];
  auto mudo = som->pedir(1920 * 5);
  ASSERT_TRUE(mudo);
  EXPECT_EQ(como_i16(*mudo), std::vector<std::int16_t>(1920 * 5, 0));

  t.mudo->store(false);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(t.quadros.tentar_enviar(tom.proximo()), ResultadoDoEnvio::Enviado);
  t.andar();
  auto ouvido = som->pedir(1920 * 5);
  ASSERT_TRUE(ouvido);
  EXPECT_TRUE(audio::testes::tem_tom_de_1khz(como_i16(*ouvido), 48000));
  EXPECT_EQ(linhas.com("áudio: o primeiro frame CHEGOU do host").size(), 1u);

  t.quadros = {};
  t.andar();
  EXPECT_TRUE(t.terminou);
  EXPECT_EQ(linhas.com("track de áudio encerrada; reprodução parando").size(), 1u);
  EXPECT_FALSE(som->rodando());
}

TEST(TocarAudio, PacoteVazioAvisaEOSeguinteToca) {
  audio::testes::LinhasDeLog linhas("qor_viewer=warn");
  auto som = saida_falsa();
  Tarefa t(som->fabrica());
  PacotesDeTom tom;
  ASSERT_EQ(t.quadros.tentar_enviar(AudioRecebido{}), ResultadoDoEnvio::Enviado);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(t.quadros.tentar_enviar(tom.proximo()), ResultadoDoEnvio::Enviado);
  t.andar();
  const auto avisos = linhas.com("frame de áudio descartado no decode");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("pacote Opus inválido"), std::string::npos) << avisos[0];
  auto ouvido = som->pedir(1920 * 5);
  ASSERT_TRUE(ouvido);
  EXPECT_TRUE(audio::testes::tem_tom_de_1khz(como_i16(*ouvido), 48000));
}

TEST(TocarAudio, SemServidorDeSomAvisaETerminaSemLerOsQuadros) {
  audio::testes::LinhasDeLog linhas("qor_viewer=warn");
  auto p = audio::testes::PulsePrivado::iniciar();
  ASSERT_TRUE(p) << p.error();
  Tarefa t(audio::fabrica_pulse("unix:" + ((*p)->pasta() / "ninguem").string()));
  PacotesDeTom tom;
  ASSERT_EQ(t.quadros.tentar_enviar(tom.proximo()), ResultadoDoEnvio::Enviado);
  t.andar();
  EXPECT_TRUE(t.terminou);
  const auto avisos = linhas.com("sem saída de áudio; sessão sem som");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("nenhum device de saída de áudio no Windows"), std::string::npos) << avisos[0];
  EXPECT_TRUE(linhas.com("sem decoder Opus").empty());
}

TEST(TocarAudio, PacotesDeUmTomSaoOuvidosNoMonitorDoSink) {
  auto p = audio::testes::PulsePrivado::iniciar();
  ASSERT_TRUE(p) << p.error();
  auto gravacao = (*p)->gravar_monitor(48000);
  ASSERT_TRUE(gravacao) << gravacao.error();
  Tarefa t(audio::fabrica_pulse((*p)->servidor()));
  t.andar();
  ASSERT_FALSE(t.terminou);
  PacotesDeTom tom;
  // One packet for each 20 ms the monitor records, after 200 ms ahead.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(t.quadros.tentar_enviar(tom.proximo()), ResultadoDoEnvio::Enviado);
  t.andar();
  std::vector<std::int16_t> gravado;
  std::size_t contados = 0;
  bool ouviu = false;
  // A fresh null sink holds about 2 s before its monitor delivers.
  const auto prazo = Relogio::now() + 30s;
  while (!ouviu && Relogio::now() < prazo) {
    auto novo = gravacao->ler(prazo);
    gravado.insert(gravado.end(), novo.begin(), novo.end());
    for (; contados + 1920 <= gravado.size(); contados += 1920)
      ASSERT_EQ(t.quadros.tentar_enviar(tom.proximo()), ResultadoDoEnvio::Enviado);
    t.andar();
    ouviu = audio::testes::tem_tom_de_1khz(gravado, 48000);
  }
  EXPECT_TRUE(ouviu) << "o tom não foi ouvido no monitor (" << gravado.size() << " amostras gravadas)";
  t.quadros = {};
  t.andar();
  EXPECT_TRUE(t.terminou);
}

}  // namespace
}  // namespace qor::viewer

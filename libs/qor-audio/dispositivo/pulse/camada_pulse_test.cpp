// Capture and playback against a private PulseAudio daemon with a null sink.
#include "qor-audio/dispositivo/pulse/camada_pulse.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "qor-audio/fluxo/fluxo_de_audio.hpp"
#include "qor-audio/testes/linhas_de_log.hpp"
#include "qor-audio/testes/pulse_privado.hpp"

namespace qor::audio {
namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

// A fresh null sink holds up to about 2 s before its first sound comes out
// of the monitor; the deadlines leave room for that on a loaded machine.
constexpr auto kPrazoDoSom = 20s;

// On failure this records the daemon's error and returns null, so each test must check the pointer
// with ASSERT_TRUE before using it. ADD_FAILURE is used because a function that returns a value
// cannot hold a fatal ASSERT.
std::unique_ptr<testes::PulsePrivado> pulse(testes::OpcoesDoSink sink = {}) {
  auto p = testes::PulsePrivado::iniciar(sink);
  if (!p) ADD_FAILURE() << p.error();
  return p ? std::move(*p) : nullptr;
}

// Blocks from the loopback source until one holds the tone.
void esperar_tom_na_captura(FonteAudio& fonte) {
  const auto prazo = Relogio::now() + kPrazoDoSom;
  while (Relogio::now() < prazo) {
    auto b = fonte.proximo_bloco();
    ASSERT_TRUE(b);
    // 20 ms at 48 kHz is 960 frames, or 1920 interleaved stereo samples. The size holds while the
    // sink is still silent too, because a short block is filled up with silence.
    ASSERT_EQ(b->amostras.size(), 1920u);
    if (testes::tem_tom_de_1khz(b->amostras, 48000)) return;
  }
  FAIL() << "o tom tocado no sink não chegou à captura";
}

// Plays blocks of the tone, one for each 20 ms the monitor records, until
// the recording holds it.
void esperar_tom_no_monitor(SaidaAudio& saida, testes::Gravacao& gravacao, std::uint32_t taxa_do_monitor) {
  const BlocoAudio bloco{testes::tom(48000, 1000, 16000, 20), 48000, 2};
  // Ten blocks put 200 ms in the queue ahead of the monitor, so playback has a reserve while the
  // first recorded samples are on their way.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(saida.enfileirar(bloco));
  std::vector<std::int16_t> gravado;
  std::size_t contados = 0;
  // Samples the monitor yields in 20 ms, counted in stereo: 1920 at 48000 and 1764 at 44100.
  const std::size_t por_bloco = taxa_do_monitor / 50 * 2;
  const auto prazo = Relogio::now() + kPrazoDoSom;
  while (Relogio::now() < prazo) {
    auto novo = gravacao.ler(prazo);
    gravado.insert(gravado.end(), novo.begin(), novo.end());
    // The recording serves as the clock, so playback is fed at the sink's own pace and the
    // one-second queue is not overrun. With 5000 samples recorded at 48 kHz, two blocks have been
    // answered, `contados` is 3840, and the other 1160 wait for the next read.
    for (; contados + por_bloco <= gravado.size(); contados += por_bloco) ASSERT_TRUE(saida.enfileirar(bloco));
    // The search covers the whole recording, so a tone split between two reads still counts.
    if (testes::tem_tom_de_1khz(gravado, taxa_do_monitor)) return;
  }
  FAIL() << "o tom enfileirado não foi ouvido no monitor do sink (" << gravado.size() << " amostras gravadas)";
}

TEST(CamadaPulse, CapturaOQueOSinkToca) {
  auto p = pulse();
  ASSERT_TRUE(p);
  // The capture of log lines has to start before the stream is opened, since the lines checked
  // below are written during the opening.
  testes::LinhasDeLog linhas("qor_audio=debug");
  auto fonte = abrir_captura_de_audio(fabrica_pulse(p->servidor()));
  ASSERT_TRUE(fonte) << fonte.error().texto();
  const auto e = estado_do_fluxo(**fonte);
  EXPECT_EQ(e.taxa, 48000u);
  EXPECT_EQ(e.canais, 2);
  EXPECT_EQ(linhas.com("fmt=\"F32\"").size(), 1u);
  EXPECT_EQ(linhas.com("device=\"Null Output\"").size(), 1u);
  // The tone lasts 30 s, longer than the 20 s deadline, so it cannot run out while the loopback is
  // still being read.
  auto tocando = p->tocar(testes::tom(48000, 1000, 16000, 30000), 48000);
  ASSERT_TRUE(tocando) << tocando.error();
  esperar_tom_na_captura(**fonte);
  // Dropped while the device delivers: returns once the stream is released.
  fonte->reset();
}

TEST(CamadaPulse, TocaNoSinkPadrao) {
  auto p = pulse();
  ASSERT_TRUE(p);
  auto gravacao = p->gravar_monitor(48000);
  ASSERT_TRUE(gravacao) << gravacao.error();
  auto saida = abrir_reproducao(fabrica_pulse(p->servidor()));
  ASSERT_TRUE(saida) << saida.error().texto();
  const auto e = estado_do_fluxo(**saida);
  EXPECT_EQ(e.taxa, 48000u);
  EXPECT_EQ(e.canais, 2);
  esperar_tom_no_monitor(**saida, *gravacao, 48000);
}

TEST(CamadaPulse, SinkDe44k1EmDezesseisBitsAbreNoSeuFormato) {
  // The sink's one range stays at 44.1 kHz and so does not contain 48 kHz. Playback therefore
  // falls back to the mix format, and blocks are resampled on their way into the queue.
  auto p = pulse({44100, 2, "s16le"});
  ASSERT_TRUE(p);
  testes::LinhasDeLog linhas("qor_audio=debug");
  auto gravacao = p->gravar_monitor(44100);
  ASSERT_TRUE(gravacao) << gravacao.error();
  auto saida = abrir_reproducao(fabrica_pulse(p->servidor()));
  ASSERT_TRUE(saida) << saida.error().texto();
  EXPECT_EQ(estado_do_fluxo(**saida).taxa, 44100u);
  // One second of the device's sound: 44100 frames of 2 samples.
  EXPECT_EQ(estado_do_fluxo(**saida).limite, 88200u);
  esperar_tom_no_monitor(**saida, *gravacao, 44100);
  auto fonte = abrir_captura_de_audio(fabrica_pulse(p->servidor()));
  ASSERT_TRUE(fonte) << fonte.error().texto();
  EXPECT_EQ(estado_do_fluxo(**fonte).taxa, 44100u);
  // Two streams were opened, but only the loopback negotiation logs rate, channels and format
  // together, hence one line.
  EXPECT_EQ(linhas.com("rate=44100 ch=2 fmt=\"I16\"").size(), 1u);
}

TEST(CamadaPulse, SemServidorNaoHaDevice) {
  auto p = pulse();
  ASSERT_TRUE(p);
  // A socket path inside the private daemon's folder, given explicitly so that libpulse does not
  // pick a server of its own.
  const std::string ausente = "unix:" + (p->pasta() / "ninguem").string();
  auto fonte = abrir_captura_de_audio(fabrica_pulse(ausente));
  ASSERT_FALSE(fonte);
  EXPECT_EQ(fonte.error(), ErroAudio::captura("nenhum device de saída de áudio (para loopback) encontrado no Windows"));
  auto saida = abrir_reproducao(fabrica_pulse(ausente));
  ASSERT_FALSE(saida);
  EXPECT_EQ(saida.error(), ErroAudio::captura("nenhum device de saída de áudio no Windows"));
}

}  // namespace
}  // namespace qor::audio

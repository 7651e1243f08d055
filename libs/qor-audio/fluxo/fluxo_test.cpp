/*
 * Tests capture and playback end to end on a scripted fake sound system, without real hardware.
 * `SomFalso` supplies the device; `entregar` hands a buffer to the capture callback and `pedir`
 * asks the playback callback for samples, so each test drives the device side by hand and compares
 * the result with exact values. Tables of cases cover sample formats, channel layouts, the choice
 * of range and the errors of opening. The last tests check the one-second limit of the queue and
 * the release of the stream.
 */
#include "qor-audio/fluxo/fluxo_de_audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "qor-audio/dispositivo/camada_falsa.hpp"
#include "qor-audio/testes/linhas_de_log.hpp"

namespace qor::audio {
namespace {

using F = FormatoDeAmostra;

// Lays the values out as raw bytes in the machine's own order, as a device buffer holds them.
// `repetir_ultimo` appends the last value that many more times, so {128} with 3 gives four
// samples; the list must not be empty then.
template <class T>
std::vector<std::byte> bytes_de(std::initializer_list<T> valores, std::size_t repetir_ultimo = 0) {
  std::vector<std::byte> r;
  auto por = [&](T v) {
    std::byte b[sizeof(T)];
    std::memcpy(b, &v, sizeof v);
    r.insert(r.end(), b, b + sizeof b);
  };
  for (T v : valores) por(v);
  for (std::size_t i = 0; i < repetir_ultimo; ++i) por(*(valores.end() - 1));
  return r;
}

// A fake device with the given mix format. Without ranges, playback has to use that mix format,
// which lets a test fix the stream's format exactly.
std::shared_ptr<SomFalso> som(FormatoDeStream mistura, std::vector<FaixaDeSaida> faixas = {}) {
  RoteiroDeSomFalso r;
  r.mistura = mistura;
  r.faixas = std::move(faixas);
  return SomFalso::criar(std::move(r));
}

// One device buffer of 960 mono samples with the 16-bit values expected at its start; the rest
// must come out as 0.
struct CasoDeCaptura {
  F formato;
  std::vector<std::byte> amostras;  // the values, then the format's zero up to 960 samples
  std::vector<std::int16_t> esperado;
};

// Pads with the format's own zero, which for unsigned formats is the midpoint, such as 128 for U8.
// The 960 samples make a full 20 ms block, so reading it does not depend on more sound arriving.
template <class T>
CasoDeCaptura captura(F f, std::initializer_list<T> valores, T zero, std::vector<std::int16_t> esperado) {
  std::vector<T> v(valores);
  v.resize(960, zero);
  std::vector<std::byte> b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.data(), b.size());
  return {f, std::move(b), std::move(esperado)};
}

// Integer formats keep their top 16 bits, with unsigned ones first shifted to be centred on zero:
// I8 1 becomes 256, I32 65536 becomes 1, and U8 0 becomes -32768. Floats are scaled by 32768, cut
// toward zero and clamped: 0.5 gives 16384, -0.99999 gives -32767, and 1.0 would give 32768 but
// stops at 32767. NaN becomes 0.
TEST(CapturaDeAudio, ConverteCadaFormatoPara16Bits) {
  const auto nan = std::numeric_limits<float>::quiet_NaN();
  const CasoDeCaptura casos[] = {
      captura<std::int8_t>(F::I8, {1, -1, 127, -128}, 0, {256, -256, 32512, -32768}),
      captura<std::uint8_t>(F::U8, {128, 0, 255}, 128, {0, -32768, 32512}),
      captura<std::int16_t>(F::I16, {-5, 32767, -32768}, 0, {-5, 32767, -32768}),
      captura<std::uint16_t>(F::U16, {0, 32768, 65535}, 32768, {-32768, 0, 32767}),
      captura<std::int32_t>(F::I32, {65536, -1, std::numeric_limits<std::int32_t>::min(), 0x7fffffff}, 0,
                            {1, -1, -32768, 32767}),
      captura<std::uint32_t>(F::U32, {0, 0x80000000u, 0xffffffffu}, 0x80000000u, {-32768, 0, 32767}),
      captura<std::int64_t>(F::I64, {std::int64_t{1} << 48, -1}, 0, {1, -1}),
      captura<std::uint64_t>(F::U64, {0, std::uint64_t{1} << 63, ~std::uint64_t{0}}, std::uint64_t{1} << 63,
                             {-32768, 0, 32767}),
      captura<float>(F::F32, {1.0f, -1.0f, 0.5f, -0.00001f, nan, 2.0f, -0.99999f}, 0.0f,
                     {32767, -32768, 16384, 0, 0, 32767, -32767}),
      captura<double>(F::F64, {0.25, -2.0, 1e300}, 0.0, {8192, -32768, 32767}),
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(nome_curto(c.formato)));
    // Mono at 48 kHz needs no resampling, so each device sample shows up unchanged in both
    // channels of the block.
    auto s = som({1, 48000, c.formato});
    auto fonte = abrir_captura_de_audio(s->fabrica());
    ASSERT_TRUE(fonte) << fonte.error().texto();
    EXPECT_EQ(s->formato_da_stream(), (FormatoDeStream{1, 48000, c.formato}));
    ASSERT_TRUE(s->entregar(c.amostras));
    auto b = (*fonte)->proximo_bloco();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->amostras.size(), 1920u);
    for (std::size_t i = 0; i < 960; ++i) {
      const std::int16_t e = i < c.esperado.size() ? c.esperado[i] : 0;
      ASSERT_EQ(b->amostras[2 * i], e) << "amostra " << i;
      ASSERT_EQ(b->amostras[2 * i + 1], e) << "amostra " << i;
    }
  }
}

struct CasoDeReproducao {
  F formato;
  std::vector<std::int16_t> enfileiradas;
  std::vector<std::byte> esperado;  // the converted samples, then two of silence
};

// The reverse conversion puts the 16 bits at the top of wider integers and drops the low byte for
// 8-bit ones: I32 gets 65536 for 1, while I8 gets 1 for 256 and 0 for 255. Floats are divided by
// 32768, so 32767 becomes 0.999969482421875 and full scale is reached only on the negative side.
TEST(ReproducaoDeAudio, ConverteCadaFormatoEPreencheComSilencio) {
  const CasoDeReproducao casos[] = {
      {F::I8, {256, -32768, 255}, bytes_de<std::int8_t>({1, -128, 0, 0, 0})},
      {F::U8, {0, -32768, 32767}, bytes_de<std::uint8_t>({128, 0, 255, 128, 128})},
      {F::I16, {-5, 32767}, bytes_de<std::int16_t>({-5, 32767, 0, 0})},
      {F::U16, {-32768, 0}, bytes_de<std::uint16_t>({0, 32768, 32768, 32768})},
      {F::I32, {1, -1}, bytes_de<std::int32_t>({65536, -65536, 0, 0})},
      {F::U32, {-32768, 0}, bytes_de<std::uint32_t>({0, 0x80000000u, 0x80000000u, 0x80000000u})},
      {F::I64, {-1}, bytes_de<std::int64_t>({-(std::int64_t{1} << 48), 0, 0})},
      {F::U64, {0, 1}, bytes_de<std::uint64_t>({std::uint64_t{1} << 63, (std::uint64_t{1} << 63) + (std::uint64_t{1} << 48),
                                                std::uint64_t{1} << 63, std::uint64_t{1} << 63})},
      {F::F32, {-32768, 32767, 16384}, bytes_de<float>({-1.0f, 0.999969482421875f, 0.5f, 0.0f, 0.0f})},
      {F::F64, {-32768, 1}, bytes_de<double>({-1.0, 1.0 / 32768, 0.0, 0.0})},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(nome_curto(c.formato)));
    auto s = som({1, 48000, c.formato});
    auto saida = abrir_reproducao(s->fabrica());
    ASSERT_TRUE(saida) << saida.error().texto();
    // Each stereo frame is (s, s): the mono device gets s.
    BlocoAudio b{{}, 48000, 2};
    for (auto v : c.enfileiradas) b.amostras.insert(b.amostras.end(), {v, v});
    ASSERT_TRUE((*saida)->enfileirar(b));
    // Two samples more than were queued, so the end of the buffer shows what the callback writes
    // once the queue runs dry.
    auto escrito = s->pedir(c.enfileiradas.size() + 2);
    ASSERT_TRUE(escrito);
    EXPECT_EQ(*escrito, c.esperado);
  }
}

// Silence is zero for signed and float formats but the midpoint for unsigned ones; zero bytes
// there would be the lowest sample value.
TEST(ReproducaoDeAudio, FilaVaziaEscreveOSilencioDoFormato) {
  const struct {
    F formato;
    std::vector<std::byte> silencio;
  } casos[] = {
      {F::U8, bytes_de<std::uint8_t>({128}, 3)},
      {F::F32, bytes_de<float>({0.0f}, 3)},
      {F::U32, bytes_de<std::uint32_t>({2147483648u}, 3)},
      {F::U64, bytes_de<std::uint64_t>({std::uint64_t{1} << 63}, 3)},
      {F::I16, bytes_de<std::int16_t>({0}, 3)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(nome_curto(c.formato)));
    auto s = som({2, 48000, c.formato});
    auto saida = abrir_reproducao(s->fabrica());
    ASSERT_TRUE(saida);
    auto escrito = s->pedir(4);
    ASSERT_TRUE(escrito);
    EXPECT_EQ(*escrito, c.silencio);
  }
}

// The mono results come from truncation toward zero: (100 - 51) / 2 = 24.5 gives 24, and (-3 + 0)
// / 2 = -1.5 gives -1. A device with zero channels must behave exactly like a mono one.
TEST(ReproducaoDeAudio, LevaOsCanaisDoDevice) {
  const struct {
    const char* nome;
    FormatoDeStream device;
    std::vector<std::int16_t> estereo;
    std::vector<std::int16_t> esperado;
  } casos[] = {
      {"estéreo sem mudança", {2, 48000, F::I16}, {100, -51, -3, 0}, {100, -51, -3, 0}},
      {"mono é a média truncada", {1, 48000, F::I16}, {100, -51, -3, 0}, {24, -1}},
      {"zero canais é mono", {0, 48000, F::I16}, {100, -51, -3, 0}, {24, -1}},
      {"seis canais: esquerda, direita e zeros", {6, 48000, F::I16}, {100, -51, -3, 0},
       {100, -51, 0, 0, 0, 0, -3, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto s = som(c.device);
    auto saida = abrir_reproducao(s->fabrica());
    ASSERT_TRUE(saida) << saida.error().texto();
    ASSERT_TRUE((*saida)->enfileirar({c.estereo, 48000, 2}));
    auto escrito = s->pedir(c.esperado.size());
    ASSERT_TRUE(escrito);
    std::vector<std::int16_t> lido(c.esperado.size());
    std::memcpy(lido.data(), escrito->data(), escrito->size());
    EXPECT_EQ(lido, c.esperado);
  }
}

// 960 frames at 48 kHz become 960 * 44100 / 48000 = 882 frames, or 1764 samples in stereo.
TEST(ReproducaoDeAudio, Device44k1Recebe1764AmostrasPorBloco) {
  auto s = som({2, 44100, F::I16});
  auto saida = abrir_reproducao(s->fabrica());
  ASSERT_TRUE(saida);
  ASSERT_TRUE((*saida)->enfileirar({std::vector<std::int16_t>(1920, 7), 48000, 2}));
  EXPECT_EQ(estado_do_fluxo(**saida).na_fila, 1764u);
}

// The mix format, six channels at 44.1 kHz in I32, differs from each stereo range, so a fall back
// to it cannot be mistaken for a match. In the second case, F32 ends at 44.1 kHz and drops out,
// and I16 then beats U8. The first case also shows that 48 kHz counts when it is the upper end of
// a range.
TEST(ReproducaoDeAudio, EscolheAFaixaEstereoDe48kDeMelhorFormato) {
  const struct {
    const char* nome;
    std::vector<FaixaDeSaida> faixas;
    FormatoDeStream escolhido;
  } casos[] = {
      {"float antes de 16 bits",
       {{2, 44100, 48000, F::F32}, {2, 48000, 48000, F::I16}},
       {2, 48000, F::F32}},
      {"só faixas que contêm 48 kHz",
       {{2, 8000, 44100, F::F32}, {2, 8000, 96000, F::U8}, {2, 48000, 48000, F::I16}},
       {2, 48000, F::I16}},
      {"a ordem da prioridade, não a da lista",
       {{2, 48000, 48000, F::U8}, {2, 48000, 48000, F::I8}, {2, 48000, 48000, F::U64}, {2, 48000, 48000, F::F64}},
       {2, 48000, F::F64}},
      {"só seis canais: o mix format", {{6, 8000, 192000, F::F32}}, {6, 44100, F::I32}},
      {"nenhuma faixa: o mix format", {}, {6, 44100, F::I32}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto s = som({6, 44100, F::I32}, c.faixas);
    auto saida = abrir_reproducao(s->fabrica());
    ASSERT_TRUE(saida) << saida.error().texto();
    EXPECT_EQ(s->formato_da_stream(), c.escolhido);
    EXPECT_EQ(estado_do_fluxo(**saida).taxa, c.escolhido.taxa);
    EXPECT_EQ(estado_do_fluxo(**saida).canais, c.escolhido.canais);
  }
}

// Each script is opened for capture and for playback, since the two report the same failure in
// their own words. Where both format queries fail, playback reports the mix format's "x" and not
// the ranges' "y", because the ranges are optional.
TEST(FluxoDeAudio, FalhasDoDeviceChegamAQuemAbre) {
  const struct {
    const char* nome;
    RoteiroDeSomFalso roteiro;
    ErroAudio captura;
    ErroAudio reproducao;
  } casos[] = {
      {"sem device",
       {.tem_dispositivo = false},
       ErroAudio::captura("nenhum device de saída de áudio (para loopback) encontrado no Windows"),
       ErroAudio::captura("nenhum device de saída de áudio no Windows")},
      {"sem formato",
       {.mistura = std::unexpected(std::string("x")), .faixas = std::unexpected(std::string("y"))},
       ErroAudio::configuracao("sem formato de saída para loopback: x"),
       ErroAudio::configuracao("sem config de saída suportada: x")},
      {"stream não se constrói",
       {.falha_ao_construir = "z"},
       ErroAudio::captura("falha ao construir a stream de captura: z"),
       ErroAudio::captura("falha ao construir a stream de reprodução: z")},
      {"stream não inicia",
       {.falha_ao_iniciar = "w"},
       ErroAudio::captura("falha ao iniciar a stream: w"),
       ErroAudio::captura("falha ao iniciar a saída: w")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto s = SomFalso::criar(c.roteiro);
    auto fonte = abrir_captura_de_audio(s->fabrica());
    ASSERT_FALSE(fonte);
    EXPECT_EQ(fonte.error(), c.captura);
    // This can be checked at once because the opener joins the device thread before it returns the
    // error.
    EXPECT_FALSE(s->rodando());
    auto saida = abrir_reproducao(s->fabrica());
    ASSERT_FALSE(saida);
    EXPECT_EQ(saida.error(), c.reproducao);
    EXPECT_FALSE(s->rodando());
  }
  // An empty factory counts as a machine without a device.
  auto sem_camada = abrir_captura_de_audio(FabricaDeCamada{});
  ASSERT_FALSE(sem_camada);
  EXPECT_EQ(sem_camada.error().texto(),
            "falha na captura: nenhum device de saída de áudio (para loopback) encontrado no Windows");
}

// The second round has a device whose name cannot be read; it must still open, with a placeholder
// in the log.
TEST(CapturaDeAudio, RegistraODeviceEOFormato) {
  testes::LinhasDeLog linhas("qor_audio=debug");
  for (bool com_nome : {true, false}) {
    RoteiroDeSomFalso r;
    if (!com_nome) r.nome = std::unexpected(std::string("sem nome"));
    auto s = SomFalso::criar(r);
    auto fonte = abrir_captura_de_audio(s->fabrica());
    ASSERT_TRUE(fonte);
  }
  // The sources are gone by now, but the lines of both rounds remain, in the order of opening.
  const auto devices = linhas.com("device de saída para loopback WASAPI escolhido");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_NE(devices[0].find("device=\"Saída falsa\""), std::string::npos) << devices[0];
  EXPECT_NE(devices[1].find("device=\"<desconhecido>\""), std::string::npos) << devices[1];
  const auto formato = linhas.com("config de loopback (mix format da saída) negociada");
  ASSERT_EQ(formato.size(), 2u);
  EXPECT_NE(formato[0].find("rate=48000 ch=2 fmt=\"F32\""), std::string::npos) << formato[0];
}

// 150 buffers of 960 samples make 144000, and the limit keeps 96000, which is the last 100
// buffers, numbered 50 to 149.
TEST(CapturaDeAudio, GuardaUmSegundoDoSomMaisNovoSemCrescerAFila) {
  auto s = som({2, 48000, F::F32});
  auto fonte = abrir_captura_de_audio(s->fabrica());
  ASSERT_TRUE(fonte);
  auto e = estado_do_fluxo(**fonte);
  EXPECT_EQ(e.limite, 96000u);
  // One second plus 20 ms in stereo: 2 * (48000 + 960).
  EXPECT_EQ(e.reservado, 97920u);
  // 1.5 s in buffers of 10 ms, each sample the number of its buffer.
  for (int buffer = 0; buffer < 150; ++buffer) {
    // Dividing by 32768 is exact for these small numbers, so the conversion to 16 bits gives back
    // the buffer's number.
    std::vector<float> v(960, static_cast<float>(buffer) / 32768.0f);
    std::vector<std::byte> b(v.size() * sizeof(float));
    std::memcpy(b.data(), v.data(), b.size());
    ASSERT_TRUE(s->entregar(b));
  }
  e = estado_do_fluxo(**fonte);
  EXPECT_EQ(e.na_fila, 96000u);
  // An unchanged reserve shows that the ring did not grow while it overflowed.
  EXPECT_EQ(e.reservado, 97920u);
  auto bloco = (*fonte)->proximo_bloco();
  ASSERT_TRUE(bloco);
  // A block of 1920 samples spans two buffers, the oldest two that were kept: 50 and 51.
  EXPECT_EQ(bloco->amostras.front(), 50);
  EXPECT_EQ(bloco->amostras.back(), 51);
}

// 60 blocks of 1920 samples make 115200, which is 19200 over the limit. The ten oldest blocks are
// dropped, so the first sample played belongs to block 10.
TEST(ReproducaoDeAudio, MaisDeUmSegundoNaFilaGuardaOMaisNovo) {
  auto s = som({2, 48000, F::I16});
  auto saida = abrir_reproducao(s->fabrica());
  ASSERT_TRUE(saida);
  EXPECT_EQ(estado_do_fluxo(**saida).reservado, 97920u);
  for (std::int16_t n = 0; n < 60; ++n) ASSERT_TRUE((*saida)->enfileirar({std::vector<std::int16_t>(1920, n), 48000, 2}));
  EXPECT_EQ(estado_do_fluxo(**saida).na_fila, 96000u);
  auto escrito = s->pedir(2);
  ASSERT_TRUE(escrito);
  EXPECT_EQ(*escrito, bytes_de<std::int16_t>({10, 10}));
}

TEST(FluxoDeAudio, LargarParaAThreadELiberaAStream) {
  testes::LinhasDeLog linhas("qor_audio=error");
  auto s = som({2, 48000, F::F32});
  auto fonte = abrir_captura_de_audio(s->fabrica());
  ASSERT_TRUE(fonte);
  EXPECT_TRUE(s->rodando());
  // An error of the running stream is only logged.
  s->falhar("device sumiu");
  ASSERT_EQ(linhas.com("erro na stream de captura de áudio erro=\"device sumiu\"").size(), 1u);
  EXPECT_TRUE(s->rodando());
  // Dropping the source joins the thread, so the stream is already released when this returns and
  // the next check needs no waiting.
  fonte->reset();
  EXPECT_FALSE(s->rodando());
}

}  // namespace
}  // namespace qor::audio

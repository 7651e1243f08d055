/*
 * Drives a Pipeline over a fake encoder with made-up instants and checks what it encodes, skips,
 * logs and asks of the encoder. Montagem builds the pair and keeps the fake's record, where the
 * tests read bitrates and keyframe or recovery requests once the pipeline owns the encoder. The
 * decision tests feed solid pictures through codificar_quadro and reduce the answer to an
 * Esperado; the rate tests feed reports through aplicar_feedback and read the target. Calls on one
 * pipeline build on the state left by earlier ones, so their order and instants are part of the
 * case.
 */
#include "qor-video/pipeline/pipeline.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qor-base/log.hpp"
#include "qor-video/codificador/codificador_falso.hpp"
#include "qor-video/testes/desktop_sintetico.hpp"

namespace qor::video {
namespace {

using namespace std::chrono_literals;
using Instante = Pipeline::Instante;

const Instante kInicio = Instante{} + 1h;

// The pipeline takes ownership of the fake, so the test watches the encoder through the shared
// `registro`. It is declared before `pipeline` because members are initialised in declaration
// order and the pipeline's initialiser uses it.
struct Montagem {
  std::shared_ptr<RegistroDoCodificadorFalso> registro = std::make_shared<RegistroDoCodificadorFalso>();
  Pipeline pipeline;

  explicit Montagem(ConfigDoPipeline config, Dimensoes tamanho = {64, 64})
      : pipeline(Pipeline::novo(std::make_unique<CodificadorFalso>(tamanho, registro), config)) {}
};

// Three different 64 × 64 captured frames; B differs from A in one byte.
struct Imagens {
  capture::Quadro a = capture::Quadro::com_bytes(testes::cor_solida(64, 64, 10, 20, 30), 64, 64, 256);
  capture::Quadro b = capture::Quadro::com_bytes(testes::cor_solida(64, 64, 10, 20, 31), 64, 64, 256);
  capture::Quadro c = capture::Quadro::com_bytes(testes::cor_solida(64, 64, 200, 20, 30), 64, 64, 256);
  const capture::Quadro& de(char nome) const { return nome == 'A' ? a : nome == 'B' ? b : c; }
};

enum class Esperado { Chave, Delta, PuladoIgual, PuladoMudou };

const char* nome(Esperado e) {
  switch (e) {
    case Esperado::Chave: return "keyframe";
    case Esperado::Delta: return "delta";
    case Esperado::PuladoIgual: return "pulado sem mudança";
    case Esperado::PuladoMudou: return "pulado com mudança";
  }
  return "?";
}

// Judges by the first encoded frame; an encode that gave no frames counts as a delta.
Esperado resultado(const SaidaDoPipeline& saida) {
  if (const auto* pulado = std::get_if<QuadroPulado>(&saida))
    return pulado->mudou ? Esperado::PuladoMudou : Esperado::PuladoIgual;
  const auto& quadros = std::get<std::vector<QuadroCodificado>>(saida);
  return !quadros.empty() && quadros.front().chave ? Esperado::Chave : Esperado::Delta;
}

// A false flag leaves the pipeline's value alone, so once a step sets tela_exata the later steps
// of that scenario run with it too.
struct Passo {
  int ms;
  char imagem;
  Esperado esperado;
  bool exata = false;   // tela_exata set before this call
  bool forcar = false;  // forcar_keyframe set before this call
};

struct Cenario {
  const char* nome;
  std::vector<Passo> passos;
};

TEST(Pipeline, DecideOQueCodificarPorMudancaRitmoERenovacaoEKeyframe) {
  using enum Esperado;
  // At 30 fps the pacing interval is 33.3 ms, so a change at 10 ms is held and one at 40 ms goes
  // out. In the first scenario B at 25100 is a keyframe because 25.1 s have passed since the one
  // at 0. In the second, 299 is 99 ms after the refresh at 200 and so too early, 400 would be a
  // fourth refresh, and B at 5200 is refreshed because the change at 5100 started a new count. In
  // the fourth, the 20 s run again from the keyframe at 20000, so 39950 is still a delta.
  const Cenario cenarios[] = {
      {"quadros iguais com a tela exata nunca são codificados, nem depois do intervalo de keyframe",
       {{0, 'A', Chave}, {100, 'A', PuladoIgual, true}, {500, 'A', PuladoIgual, true},
        {25000, 'A', PuladoIgual, true}, {25100, 'B', Chave, true}}},
      {"sem a tela exata, no máximo 3 renovações, 100 ms entre elas, depois nada até mudar",
       {{0, 'A', Chave}, {50, 'A', PuladoIgual}, {100, 'A', Delta}, {150, 'A', PuladoIgual}, {200, 'A', Delta},
        {299, 'A', PuladoIgual}, {300, 'A', Delta}, {400, 'A', PuladoIgual}, {5000, 'A', PuladoIgual},
        {5100, 'B', Delta}, {5200, 'B', Delta}}},
      {"uma mudança pulada pelo ritmo é codificada na chamada seguinte com o mesmo quadro",
       {{0, 'A', Chave}, {10, 'B', PuladoMudou}, {40, 'B', Delta}, {50, 'B', PuladoIgual}}},
      {"keyframe quando passam 20 s desde o último",
       {{0, 'A', Chave}, {1000, 'B', Delta}, {19950, 'C', Delta}, {20000, 'A', Chave}, {20100, 'B', Delta},
        {39950, 'C', Delta}, {40000, 'A', Chave}}},
      {"keyframe forçado sai e se apaga, também na tela exata parada",
       {{0, 'A', Chave}, {100, 'A', Delta}, {200, 'A', Chave, true, true}, {300, 'A', PuladoIgual, true},
        {400, 'B', Delta}}},
      {"keyframe forçado espera o ritmo sem se perder",
       {{0, 'A', Chave}, {10, 'B', PuladoMudou, false, true}, {40, 'B', Chave}}},
  };
  for (const auto& cenario : cenarios) {
    Montagem m(ConfigDoPipeline{20s, 30, 200, 5000, 4000});
    Imagens imagens;
    for (const auto& passo : cenario.passos) {
      if (passo.exata) m.pipeline.tela_exata = true;
      if (passo.forcar) m.pipeline.forcar_keyframe = true;
      auto saida = m.pipeline.codificar_quadro(imagens.de(passo.imagem), kInicio + std::chrono::milliseconds(passo.ms));
      ASSERT_TRUE(saida) << cenario.nome << ": " << saida.error().texto();
      // One side is made a std::string so that the texts are compared, not the pointers.
      EXPECT_EQ(nome(resultado(*saida)), std::string(nome(passo.esperado))) << cenario.nome << ", em " << passo.ms
                                                                            << " ms";
      // Checked after encodes only: a skipped call has to keep the request, as the last scenario
      // needs.
      if (resultado(*saida) == Chave || resultado(*saida) == Delta) {
        EXPECT_FALSE(m.pipeline.forcar_keyframe) << cenario.nome << ", em " << passo.ms << " ms";
      }
    }
  }
}

// Only 100 ms separate the two encodes, far less than the 20 s interval, so the keyframe at the
// end comes from the flag that recuperar_perda left set.
TEST(Pipeline, RecuperarPerdaPedeAReferenciaLongaEComoORecusaForcaKeyframe) {
  Montagem m(ConfigDoPipeline{20s, 30, 200, 5000, 4000});
  Imagens imagens;
  ASSERT_TRUE(m.pipeline.codificar_quadro(imagens.de('A'), kInicio));
  m.pipeline.recuperar_perda(kInicio + 50ms);
  EXPECT_EQ(m.registro->pedidos_de_recuperacao(), 1u);
  EXPECT_TRUE(m.pipeline.forcar_keyframe);
  auto saida = m.pipeline.codificar_quadro(imagens.de('B'), kInicio + 100ms);
  ASSERT_TRUE(saida);
  EXPECT_EQ(resultado(*saida), Esperado::Chave);
}

TEST(Pipeline, QuadroSemPixelsOuDeOutroTamanhoEhErroDeConversao) {
  struct Caso {
    capture::Quadro quadro;
    const char* texto;
  };
  // The third case claims 64 rows of 256 bytes, 16384 in all, but brings 63 rows, 16128 bytes; a
  // buffer too short for its size is reported like one with no pixels.
  const Caso casos[] = {
      {capture::Quadro::com_bytes(testes::cor_solida(128, 64, 1, 2, 3), 128, 64, 512),
       "erro de conversão de quadro: quadro de 128x64, mas o codificador é de 64x64"},
      {capture::Quadro{.largura = 64, .altura = 64}, "erro de conversão de quadro: o quadro não tem pixels na memória"},
      {capture::Quadro::com_bytes(testes::cor_solida(64, 63, 1, 2, 3), 64, 64, 256),
       "erro de conversão de quadro: o quadro não tem pixels na memória"},
  };
  for (const auto& caso : casos) {
    Montagem m(ConfigDoPipeline{});
    auto saida = m.pipeline.codificar_quadro(caso.quadro, kInicio);
    ASSERT_FALSE(saida) << caso.texto;
    EXPECT_EQ(saida.error().texto(), caso.texto);
    // A first picture would be encoded as a keyframe, so an empty list shows that the error came
    // before that request.
    EXPECT_TRUE(m.registro->pedidos_de_chave().empty());
  }
}

// The pacing interval is the largest of 1/fps, 1.15 × the mean encode cost
// (0.2 new, 0.8 old, from 0) and the frame-rate ceiling's interval.
TEST(Pipeline, RitmoSegueOCustoMedioEOTetoDeQuadros) {
  Montagem m(ConfigDoPipeline{20s, 60, 200, 5000, 4000});
  Imagens imagens;
  Instante t = kInicio;
  // Encodes A at t, then tells whether a change comes through after `antes`
  // (it must not) and after `depois` (it must).
  auto conferir = [&](std::chrono::microseconds antes, std::chrono::microseconds depois, const char* caso) {
    // From the second round on, the last encoded picture is B, so A counts as a change and is
    // encoded, which restarts the pacing at t.
    ASSERT_TRUE(m.pipeline.codificar_quadro(imagens.de('A'), t)) << caso;
    auto cedo = m.pipeline.codificar_quadro(imagens.de('B'), t + antes);
    ASSERT_TRUE(cedo) << caso;
    EXPECT_EQ(resultado(*cedo), Esperado::PuladoMudou) << caso;
    auto na_hora = m.pipeline.codificar_quadro(imagens.de('B'), t + depois);
    ASSERT_TRUE(na_hora) << caso;
    EXPECT_EQ(resultado(*na_hora), Esperado::Delta) << caso;
    // One second is longer than any pacing interval used here, so the next round's A is not held
    // back.
    t += 1s;
  };
  // 1/60 s is 16.667 ms, between the two instants.
  conferir(16600us, 16700us, "1/60 s sem custo registrado");
  // 40 ms three times: 8, 14.4, 19.52 ms of mean; × 1.15 = 22.448 ms.
  for (int i = 0; i < 3; ++i) m.pipeline.registrar_custo(40ms);
  conferir(22400us, 22500us, "custo médio × 1.15");
  // A ceiling of 10 gives 100 ms, more than the 22.448 ms from the cost; a call exactly at the
  // interval is already let through.
  m.pipeline.definir_teto_de_quadros(10);
  conferir(99900us, 100000us, "teto de 10 quadros por segundo");
  m.pipeline.definir_teto_de_quadros(0);
  conferir(22400us, 22500us, "sem teto de quadros, de volta ao custo");
}

struct Relato {
  double segundos;
  float perda;
  std::uint32_t alvo;
};

// Feeds the reports in order and collects the target after each one. It uses EXPECT_TRUE because
// ASSERT_TRUE can't be used in a function that returns a value.
std::vector<std::uint32_t> aplicar(Pipeline& p, const std::vector<Relato>& relatos) {
  std::vector<std::uint32_t> alvos;
  for (const auto& r : relatos) {
    const auto agora = kInicio + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::duration<double>(r.segundos));
    EXPECT_TRUE(p.aplicar_feedback(RelatorioDeRede{r.perda, 40ms, std::nullopt}, agora));
    alvos.push_back(p.alvo_atual_kbps());
  }
  return alvos;
}

TEST(Pipeline, ControladorDeTaxaCortaNaPerdaESobeComTetoDepoisDela) {
  struct Caso {
    const char* nome;
    ConfigDoPipeline config;
    std::vector<Relato> relatos;
  };
  // First case: 4000 × 0.7 = 2800; the report at 0.5 s comes within a second of the cut and
  // changes nothing; the target then stops at 4000 × 0.85 = 3400 until the 30 s are over, and goes
  // on by 5000 / 20 = 250 to 3650 and 3900. Third: 250 × 0.7 = 175 is raised to the minimum of
  // 200. Fourth: 600 / 20 would be 30, but the step is 50. Fifth: at 0.9 s the loss is ignored, at
  // exactly 1.0 s it cuts again, 2800 × 0.7 = 1960.
  const Caso casos[] = {
      {"perda corta 0.7, 30 s de teto a 0.85 da taxa perdida, depois um passo de max/20",
       {20s, 30, 200, 5000, 4000},
       {{0, 0.05f, 2800}, {0.5, 0, 2800}, {1.5, 0, 3400}, {3, 0, 3400}, {31, 0, 3650}, {32.5, 0, 3900}}},
      {"perda intermediária não muda nada", {20s, 30, 200, 5000, 4000}, {{0, 0.01f, 4000}, {2, 0.005f, 4000}}},
      {"o corte não passa do mínimo", {20s, 30, 200, 5000, 250}, {{0, 0.05f, 200}, {2, 0.5f, 200}}},
      {"máximo de 600: passo de 50, sem passar do máximo",
       {20s, 30, 200, 600, 450}, {{0, 0, 500}, {1, 0, 550}, {2, 0, 600}, {3, 0, 600}}},
      {"no máximo uma mudança por segundo", {20s, 30, 200, 5000, 4000},
       {{0, 0.05f, 2800}, {0.9, 0.05f, 2800}, {1.0, 0.05f, 1960}}},
  };
  for (const auto& caso : casos) {
    Montagem m(caso.config);
    std::vector<std::uint32_t> esperados;
    for (const auto& r : caso.relatos) esperados.push_back(r.alvo);
    EXPECT_EQ(aplicar(m.pipeline, caso.relatos), esperados) << caso.nome;
    // The record starts with the initial rate, so it has a last entry even when no report changed
    // the target.
    EXPECT_EQ(m.registro->bitrates().back(), esperados.back()) << caso.nome;
  }
}

TEST(Pipeline, BitrateRecusadoNaoContaComoMudanca) {
  Montagem m(ConfigDoPipeline{20s, 30, 200, 5000, 4000});
  // Refusal starts after the pipeline is built, so the initial 4000 was accepted.
  m.registro->recusar_bitrate(true);
  auto r = m.pipeline.aplicar_feedback(RelatorioDeRede{0.05f, 40ms, 900}, kInicio);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "erro do codec: codificador falso recusou o bitrate");
  EXPECT_EQ(m.pipeline.alvo_atual_kbps(), 4000u);
  m.registro->recusar_bitrate(false);
  // Only 100 ms later, the same report cuts to 4000 × 0.7 = 2800: the refused change did not start
  // the one-second wait between changes.
  ASSERT_TRUE(m.pipeline.aplicar_feedback(RelatorioDeRede{0.05f, 40ms, 900}, kInicio + 100ms));
  EXPECT_EQ(m.pipeline.alvo_atual_kbps(), 2800u);
}

TEST(Pipeline, TetosLimitamOMaximoSemDescerDoMinimoEChegamAoCodificador) {
  Montagem m(ConfigDoPipeline{20s, 30, 200, 5000, 4000});
  // A ceiling above the configured maximum of 5000 replaces it but leaves the target alone;
  // partir_do_teto is what moves the target up to it.
  m.pipeline.definir_teto_de_bitrate(18662);
  EXPECT_EQ(m.pipeline.alvo_atual_kbps(), 4000u);
  ASSERT_TRUE(m.pipeline.partir_do_teto());
  EXPECT_EQ(m.pipeline.alvo_atual_kbps(), 18662u);
  m.pipeline.definir_teto_da_tela(100);  // raised to 300
  EXPECT_EQ(m.pipeline.alvo_atual_kbps(), 300u);
  m.pipeline.definir_teto_de_bitrate(150);  // below the minimum: the minimum
  EXPECT_EQ(m.pipeline.alvo_atual_kbps(), 200u);
  // The first ceiling left the target at 4000, so it adds no entry; the encoder hears only of real
  // changes.
  EXPECT_EQ(m.registro->bitrates(), (std::vector<std::uint32_t>{4000, 18662, 300, 200}));
}

std::vector<std::string> capturar(const char* filtro, const std::function<void()>& corpo) {
  std::vector<std::string> linhas;
  log::instalar_em_funcao(*log::Filtro::ler(filtro), [&](std::string_view l) { linhas.emplace_back(l); });
  corpo();
  // The first sink writes into the local `linhas`, so it is replaced before the function returns;
  // a later log line would otherwise reach a dead vector.
  log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {});
  return linhas;
}

TEST(Pipeline, RelatoriosDaRedeVaoAoLogNas3PrimeirasVezesEACada20) {
  Montagem m(ConfigDoPipeline{20s, 30, 200, 5000, 4000});
  const auto linhas = capturar("qor_video::pipeline=info", [&] {
    for (int i = 0; i < 41; ++i)
      ASSERT_TRUE(m.pipeline.aplicar_feedback(RelatorioDeRede{0.01f, 40ms, std::nullopt}, kInicio + i * 1s));
  });
  // Reports 1, 2, 3, 20 and 40 out of 41 are logged, so indexes 3 and 4 are the 20th and the 40th.
  ASSERT_EQ(linhas.size(), 5u);
  for (const auto& l : linhas) EXPECT_NE(l.find("o que a rede reportou ao controlador de taxa"), std::string::npos);
  EXPECT_NE(linhas[3].find("relatorios=20"), std::string::npos) << linhas[3];
  EXPECT_NE(linhas[4].find("relatorios=40"), std::string::npos) << linhas[4];
}

// When the mean encode cost stays above 1/fps for 3 s, the target of then
// becomes a ceiling no later request lifts.
TEST(Pipeline, MaquinaLentaViraTetoDaMaquina) {
  struct Caso {
    const char* nome;
    std::uint32_t inicial;
    std::uint32_t teto;
  };
  for (const Caso caso : {Caso{"alvo de agora", 4000, 4000}, Caso{"nunca abaixo de 300", 250, 300}}) {
    Montagem m(ConfigDoPipeline{20s, 30, 200, 5000, caso.inicial});
    Imagens imagens;
    // Starting from 0, twenty costs of 100 ms bring the mean to 100 × (1 − 0.8^20), about 98.8 ms,
    // well above the 33.3 ms of 30 fps.
    for (int i = 0; i < 20; ++i) m.pipeline.registrar_custo(100ms);
    const auto linhas = capturar("qor_video::pipeline=info", [&] {
      // Costs are recorded without an instant, so the 3 s count from the first codificar_quadro
      // call; at 2999 ms they are not yet over.
      for (int ms : {0, 1000, 2999}) {
        ASSERT_TRUE(m.pipeline.codificar_quadro(imagens.de(ms % 2 ? 'A' : 'B'), kInicio + std::chrono::milliseconds(ms)));
        EXPECT_FALSE(m.pipeline.teto_da_maquina_kbps) << caso.nome << " em " << ms << " ms";
      }
      for (int ms : {3000, 4000, 9000})
        ASSERT_TRUE(m.pipeline.codificar_quadro(imagens.de('C'), kInicio + std::chrono::milliseconds(ms)));
    });
    EXPECT_EQ(m.pipeline.teto_da_maquina_kbps, caso.teto) << caso.nome;
    // The calls after the ceiling is set must not log it again.
    EXPECT_EQ(linhas.size(), 1u) << caso.nome;
    // Asks for much more than the machine's ceiling and jumps to the top: the target still ends at
    // that ceiling, 300 even when it started at 250.
    m.pipeline.definir_teto_de_bitrate(18662);
    ASSERT_TRUE(m.pipeline.partir_do_teto());
    EXPECT_EQ(m.pipeline.alvo_atual_kbps(), caso.teto) << caso.nome;
  }
}

}  // namespace
}  // namespace qor::video

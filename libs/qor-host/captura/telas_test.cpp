/*
 * Checks the geometry query and the screen listing against fake capturers, so no display is
 * needed. Abridor supplies the opening function and can make either the opening or the listing
 * fail; LinhasDeLog collects log lines, letting the tests require a warning on failure and silence
 * on success.
 */
#include "qor-host/captura/telas.hpp"

#include <gtest/gtest.h>

#include "qor-capture/capturador_falso.hpp"
#include "qor-host/captura/sessao_grafica.hpp"
#include "qor-host/testes/linhas_de_log.hpp"

namespace qor::host {
namespace {

using capture::CapturadorFalso;
using capture::ErroCaptura;
using capture::MonitorDaCaptura;
namespace erro = capture::erro;

// Opens a fake of these monitors, captured on `selecionada`, whose listing
// may fail; counts the openings.
struct Abridor {
  // The order of these fields matters: the tests fill them by position, with the listing failure
  // third and the opening failure fourth.
  std::vector<MonitorDaCaptura> monitores;
  std::uint32_t selecionada = 0;
  std::optional<ErroCaptura> falha_das_telas;
  std::optional<ErroCaptura> falha_ao_abrir;
  int aberturas = 0;

  AbrirCaptura funcao() {
    // The lambda holds a pointer to this object, so the Abridor must outlive the function it
    // returns; this is also how the tests read the count afterwards.
    return [this]() -> std::expected<std::unique_ptr<capture::Capturador>, ErroCaptura> {
      ++aberturas;
      if (falha_ao_abrir) return std::unexpected(*falha_ao_abrir);
      auto c = std::make_unique<CapturadorFalso>(monitores);
      // Zero keeps the fake's initial choice. ADD_FAILURE is used because the ASSERT macros return
      // void and cannot appear in a lambda that returns a value.
      if (selecionada != 0 && !c->selecionar_tela(selecionada)) ADD_FAILURE() << "no monitor " << selecionada;
      c->falhar_telas(falha_das_telas);
      return c;
    };
  }
};

// Same size, different offsets: only the name and x = 1920 tell which of the two was matched.
const MonitorDaCaptura kA{"A", 1, 1920, 1080, 0, 0, true};
const MonitorDaCaptura kB{"B", 2, 1920, 1080, 1920, 0, false};

TEST(GeometriaDaTelaCapturada, OPrimeiroMonitorDoTamanhoCapturadoDaONomeEAPosicao) {
  teste::LinhasDeLog log;
  struct Caso {
    std::string nome;
    std::vector<MonitorDaCaptura> monitores;
    std::uint32_t selecionada;
    proto::GeometriaDaTela esperada;
  };
  // The second case captures monitor 2 yet expects A, as the size matches A first. The third lists
  // B first and expects B at x = 1920, although A carries the primary flag: list order decides,
  // not the flag. The last has a single match, in second place, so the search must go past the
  // first entry.
  const Caso casos[] = {
      {"o primeiro", {kA, kB}, 0, {1920, 1080, 0, 0, "A"}},
      {"dois do mesmo tamanho: sempre o primeiro listado", {kA, kB}, 2, {1920, 1080, 0, 0, "A"}},
      {"o primário listado primeiro", {kB, kA}, 0, {1920, 1080, 1920, 0, "B"}},
      {"o único do tamanho é o segundo", {{"C", 3, 1280, 720, 5, 5, false}, {"D", 4, 1920, 1200, 9, 9, false}}, 4,
       {1920, 1200, 9, 9, "D"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Abridor abridor{c.monitores, c.selecionada};
    auto g = geometria_da_tela_capturada(abridor.funcao());
    ASSERT_TRUE(g) << g.error().texto();
    EXPECT_EQ(*g, c.esperada);
  }
  EXPECT_TRUE(log.linhas().empty());
}

TEST(GeometriaDaTelaCapturada, SemMonitorDoTamanhoOuSemListaAssumeAOrigem) {
  teste::LinhasDeLog log;
  // Captures a 1280 × 720 output but lists only a 1920 × 1080 one.
  struct ListaOutra : CapturadorFalso {
    using CapturadorFalso::CapturadorFalso;
    // Replaces only the listing; the dimensions still come from the 1280 × 720 monitor given to
    // the constructor, so no listed size matches.
    std::expected<std::vector<MonitorDaCaptura>, ErroCaptura> telas() override { return std::vector{kA}; }
  };
  AbrirCaptura sem_par = []() -> std::expected<std::unique_ptr<capture::Capturador>, ErroCaptura> {
    return std::make_unique<ListaOutra>(std::vector<MonitorDaCaptura>{{"C", 3, 1280, 720, 5, 5, false}});
  };
  EXPECT_EQ(geometria_da_tela_capturada(sem_par), (proto::GeometriaDaTela{1280, 720, 0, 0, "tela"}));
  // A list without a match falls back silently; only a listing that fails warns.
  EXPECT_TRUE(log.linhas().empty());

  // The monitor lies at x = 1920, so the expected x of 0 shows that the fallback was used and not
  // its real position.
  Abridor falha{{kB}, 0, ErroCaptura{erro::Falha{"sem RandR"}}};
  EXPECT_EQ(geometria_da_tela_capturada(falha.funcao()), (proto::GeometriaDaTela{1920, 1080, 0, 0, "tela"}));
  auto avisos = log.com("WARN qor_host::captura: não foi possível enumerar monitores; assumindo offset (0,0)");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("erro=falha na captura: sem RandR"), std::string::npos) << avisos[0];
}

TEST(GeometriaDaTelaCapturada, UmTamanhoImparFalhaComOuSemLista) {
  // Only the height is odd, which is enough to fail.
  const MonitorDaCaptura impar{"X", 1, 1366, 767, 0, 0, true};
  // The listing failure must not hide the size error behind the fallback to the origin.
  for (bool lista_falha : {false, true}) {
    SCOPED_TRACE(lista_falha);
    Abridor abridor{{impar}, 0};
    if (lista_falha) abridor.falha_das_telas = ErroCaptura{erro::Falha{"x"}};
    auto g = geometria_da_tela_capturada(abridor.funcao());
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error().texto(),
              "resolução 1366x767 tem dimensão ímpar; VP8 exige largura e altura pares. Ajuste a resolução da tela.");
  }
}

TEST(GeometriaDaTelaCapturada, UmCapturadorQueNaoAbreDaOErroDeCapturaComAExplicacao) {
  // The monitor list can stay empty because the opening fails before a fake is built.
  Abridor abridor{{}, 0, std::nullopt, ErroCaptura{erro::SemConexaoGrafica{"display :99"}}};
  auto g = geometria_da_tela_capturada(abridor.funcao());
  ASSERT_FALSE(g);
  ASSERT_TRUE(g.error().eh<ErroDoHost::Captura>());
  // The expected ending is computed from the environment of the test run, so the test passes with
  // or without a graphical session.
  EXPECT_EQ(g.error().texto(), "não foi possível capturar a tela: não foi possível conectar ao servidor gráfico: "
                               "display :99\n\n" +
                                   explicar_falta_de_sessao_grafica_daqui());
}

TEST(EnumerarTelas, ListaNaOrdemDoCapturadorOuNadaComUmAviso) {
  teste::LinhasDeLog log;
  Abridor abridor{{kB, kA}, 0};
  // The ids come out as 2, 1: the capturer's order is kept, with no sorting by id or primary flag.
  EXPECT_EQ(enumerar_telas(abridor.funcao()),
            (std::vector<proto::TelaInfo>{{2, "B", 1920, 1080, false}, {1, "A", 1920, 1080, true}}));
  EXPECT_EQ(abridor.aberturas, 1);
  EXPECT_EQ(enumerar_telas(abridor.funcao()).size(), 2u);
  EXPECT_EQ(abridor.aberturas, 2) << "each call opens its own capturer";
  EXPECT_TRUE(log.linhas().empty());

  struct Caso {
    Abridor abridor;
    std::string aviso;
  };
  // Not const, because funcao() needs a mutable Abridor to count openings. The first case fails on
  // opening and the second on listing; each has its own warning text.
  Caso casos[] = {
      {{{kA}, 0, std::nullopt, ErroCaptura{erro::SemBackend{}}},
       "WARN qor_host::captura: não foi possível abrir a captura para enumerar telas erro=nenhum backend"},
      {{{kA}, 0, ErroCaptura{erro::Falha{"x"}}},
       "WARN qor_host::captura: não foi possível enumerar as telas disponíveis erro=falha na captura: x"},
  };
  for (auto& c : casos) {
    // A fresh collector for each case keeps the count of one from including the previous case's
    // warning.
    teste::LinhasDeLog avisos;
    EXPECT_TRUE(enumerar_telas(c.abridor.funcao()).empty());
    EXPECT_EQ(avisos.com(c.aviso).size(), 1u) << c.aviso;
  }
}

}  // namespace
}  // namespace qor::host

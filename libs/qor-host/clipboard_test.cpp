// The host's clipboard over the machine clipboard's rules and the in-memory
// backend: what is read, sent, applied and published, per mode.
#include "qor-host/clipboard.hpp"

#include <gtest/gtest.h>

#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-session/clipboard/area_falsa.hpp"
#include "qor-session/testes/areas.hpp"

namespace qor::host {
namespace {

using session::AreaFalsa;
using session::ClipboardConteudo;
using M = session::ModoClipboard;

ClipboardConteudo texto(std::string t) { return {ClipboardConteudo::Texto{std::move(t)}}; }

struct Montagem {
  explicit Montagem(M h2v, M v2h)
      : area(std::make_shared<AreaFalsa>()),
        clipboard({h2v, v2h, 3145728}, [this] {
          ++criados;
          return std::make_unique<session::ClipboardDaMaquina>(area);
        }) {}
  std::shared_ptr<AreaFalsa> area;
  int criados = 0;
  ClipboardDoHost clipboard;
};

TEST(ClipboardDoHost, ComOsDoisSentidosDesligadosNaoHaClipboardLocal) {
  teste::LinhasDeLog log;
  Montagem m(M::desligado, M::desligado);
  EXPECT_EQ(m.criados, 0);
  m.area->copiar_texto("x");
  auto r = m.clipboard.verificar_local();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  auto n = m.clipboard.publicar_arquivos_do_ctrl_c({"/a", "/b"});
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  EXPECT_EQ(log.com("a política não deixa o viewer escrever no clipboard desta máquina").size(), 1u);
  EXPECT_EQ(m.area->estado().leituras, 0);
}

TEST(ClipboardDoHost, UmClipboardSemMudancaNaoELidoDeNovoEOQueVeioDoViewerNaoVolta) {
  Montagem m(M::automatico, M::automatico);
  m.area->copiar_texto("um");
  auto primeira = m.clipboard.verificar_local();
  ASSERT_TRUE(primeira);
  ASSERT_TRUE(*primeira);
  EXPECT_EQ((*primeira)->seq, 1u);
  EXPECT_EQ((*primeira)->conteudo, texto("um"));
  const int leituras = m.area->estado().leituras;
  auto segunda = m.clipboard.verificar_local();
  ASSERT_TRUE(segunda);
  EXPECT_FALSE(*segunda);
  EXPECT_EQ(m.area->estado().leituras, leituras) << "an unchanged clipboard is not read again";

  auto aplicado = m.clipboard.aplicar_do_viewer({4, texto("do viewer")});
  ASSERT_TRUE(aplicado) << aplicado.error().texto();
  EXPECT_EQ(*aplicado, (ConteudoAplicado{"texto", 9}));
  EXPECT_EQ(m.area->estado().texto, "do viewer");
  auto eco = m.clipboard.verificar_local();
  ASSERT_TRUE(eco);
  EXPECT_FALSE(*eco) << "the viewer's text is not echoed";

  auto repetida = m.clipboard.aplicar_do_viewer({4, texto("outro")});
  ASSERT_TRUE(repetida);
  EXPECT_FALSE(*repetida);
  EXPECT_EQ(m.area->estado().texto, "do viewer") << "a repeat writes nothing";
}

TEST(ClipboardDoHost, SoOViewerEscreveQuandoSoEsseSentidoEstaLigado) {
  Montagem m(M::desligado, M::automatico);
  EXPECT_EQ(m.criados, 1);
  ASSERT_TRUE(m.clipboard.aplicar_do_viewer({1, texto("v")}).value());
  m.area->copiar_texto("local");
  auto r = m.clipboard.verificar_local();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  auto n = m.clipboard.publicar_arquivos_do_ctrl_c({"/s/a", "/s/b", "/s/c"});
  ASSERT_TRUE(n) << n.error().texto();
  EXPECT_EQ(*n, 3u);
  EXPECT_EQ(m.area->estado().caminhos, (std::vector<std::filesystem::path>{"/s/a", "/s/b", "/s/c"}));
}

TEST(ClipboardDoHost, UmaLeituraQueFalhaSoSeRepeteNaProximaMudanca) {
  Montagem m(M::automatico, M::desligado);
  m.area->copiar_caminhos({"/x"});
  m.area->mudar([](AreaFalsa::Estado& e) { e.falha_ao_ler_caminhos = session::ClipboardError::indisponivel("ocupada"); });
  EXPECT_FALSE(m.clipboard.verificar_local());
  auto depois = m.clipboard.verificar_local();
  ASSERT_TRUE(depois);
  EXPECT_FALSE(*depois);
  m.area->mudar([](AreaFalsa::Estado& e) { e.falha_ao_ler_caminhos.reset(); });
  m.area->copiar_texto("novo");
  auto r = m.clipboard.verificar_local();
  ASSERT_TRUE(r);
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->conteudo, texto("novo"));

  // Without a sequence number the clipboard is read on every check.
  m.area->mudar([](AreaFalsa::Estado& e) { e.sequencia.reset(); });
  const int antes = m.area->estado().leituras;
  ASSERT_TRUE(m.clipboard.verificar_local());
  ASSERT_TRUE(m.clipboard.verificar_local());
  EXPECT_EQ(m.area->estado().leituras, antes + 2);
}

TEST(ClipboardDoHost, UmaEscritaQueFalhaDevolveOErroMasOConteudoFicaRegistrado) {
  Montagem m(M::automatico, M::automatico);
  m.area->mudar([](AreaFalsa::Estado& e) { e.falha_ao_escrever = session::ClipboardError::indisponivel("x"); });
  EXPECT_FALSE(m.clipboard.aplicar_do_viewer({1, texto("a")}));
  EXPECT_EQ(m.clipboard.sync().ultimo_seq_recebido(), 1u);
}

}  // namespace
}  // namespace qor::host

namespace qor::host {
namespace {

// The host's clipboard on a real X server, xclip being the host's other
// program.
TEST(ClipboardDoHostX11, CadaTextoDoXclipDaUmaMensagemEONadaDoViewerVolta) {
  auto x = session::testes::XclipNoXvfb::iniciar();
  ASSERT_TRUE(x) << x.error();
  auto area = (*x)->area;
  ClipboardDoHost clipboard({M::automatico, M::automatico, 3145728},
                            [area] { return std::make_unique<session::ClipboardDaMaquina>(area); });
  const char* textos[] = {"um", "dois", "três"};
  std::uint64_t seq = 0;
  for (const char* t : textos) {
    ASSERT_TRUE((*x)->copiar_texto(t));
    auto m = clipboard.verificar_local();
    ASSERT_TRUE(m) << m.error().texto();
    ASSERT_TRUE(*m) << t;
    EXPECT_EQ((*m)->conteudo, texto(t));
    EXPECT_EQ((*m)->seq, ++seq);
    auto de_novo = clipboard.verificar_local();
    ASSERT_TRUE(de_novo);
    EXPECT_FALSE(*de_novo) << "an unchanged clipboard gives nothing";
  }
  auto aplicado = clipboard.aplicar_do_viewer({1, texto("do viewer")});
  ASSERT_TRUE(aplicado) << aplicado.error().texto();
  ASSERT_TRUE(*aplicado);
  auto visto = (*x)->xclip_saida("UTF8_STRING");
  ASSERT_TRUE(visto) << visto.error();
  EXPECT_EQ(*visto, "do viewer");
  auto eco = clipboard.verificar_local();
  ASSERT_TRUE(eco) << eco.error().texto();
  EXPECT_FALSE(*eco) << "the viewer's text is not echoed";
}

}  // namespace
}  // namespace qor::host

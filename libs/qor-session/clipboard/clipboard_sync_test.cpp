// The clipboard rules: modes per direction, the size limit, repeats and
// echo suppression.
#include "qor-session/clipboard/clipboard_sync.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor-control/controle.hpp"

namespace qor::session {
namespace {

using M = ModoClipboard;
// Exercises `ClipboardSync` without any platform clipboard: contents go in through the two prepare
// calls or `aceitar`, and the tests look at the result, the next number and the remembered
// content. One object keeps its state between steps, so the order of the steps inside a test
// matters. The helpers below build contents, configurations and errors that compare by value,
// which lets a whole error be checked in one comparison.
constexpr auto H2V = SentidoClipboard::host_para_viewer;
constexpr auto V2H = SentidoClipboard::viewer_para_host;

ClipboardConteudo texto(std::string t) { return {ClipboardConteudo::Texto{std::move(t)}}; }
ClipboardConteudo arquivos(std::vector<ArquivoClipboard> a) { return {ClipboardConteudo::Arquivos{std::move(a)}}; }
// The aggregate is filled by position, so the argument order must follow the fields of
// `ClipboardConfig`. The default limit is the same 3 MiB that the struct has.
ClipboardConfig config(M h2v, M v2h, std::uint64_t limite = 3145728) { return {h2v, v2h, limite}; }
// The `auto` parameter makes this a template, so one helper wraps any of the error's alternatives.
ClipboardError erro(auto variante) { return ClipboardError{variante}; }

TEST(ClipboardSync, OsModosDecidemQuemPreparaEQuemAceita) {
  struct Caso {
    M modo;
    bool manual;  // preparar_manual instead of preparar
    std::optional<ClipboardError> esperado;
  };
  // `desligado` refuses both paths, `manual` refuses only the automatic one and with its own
  // error, and `automatico` lets both through.
  const Caso casos[] = {
      {M::desligado, false, erro(ClipboardError::SentidoDesligado{})},
      {M::desligado, true, erro(ClipboardError::SentidoDesligado{})},
      {M::manual, false, erro(ClipboardError::AutomaticoDesligado{})},
      {M::manual, true, std::nullopt},
      {M::automatico, false, std::nullopt},
      {M::automatico, true, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << int(c.modo) << " manual=" << c.manual);
    // The other direction is open, so only the named one can refuse.
    ClipboardSync sync(config(c.modo, M::automatico));
    auto r = c.manual ? sync.preparar_manual(H2V, texto("x")) : sync.preparar(H2V, texto("x"));
    if (c.esperado) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.esperado);
      // The mode is checked before a message is assembled, so a refusal uses no number and
      // remembers no content.
      EXPECT_EQ(sync.proximo_seq(), 1u);
      EXPECT_FALSE(sync.ultimo_conteudo());
    } else {
      ASSERT_TRUE(r) << r.error().texto();
      ASSERT_TRUE(*r);
      EXPECT_EQ((*r)->seq, 1u);
      EXPECT_EQ((*r)->conteudo, texto("x"));
    }
    // A fresh object with the tested mode on the receiving side. There is no manual or automatic
    // distinction when accepting: only `desligado` refuses.
    auto aceito = ClipboardSync(config(M::automatico, c.modo)).aceitar(V2H, {1, texto("x")});
    if (c.modo == M::desligado) {
      ASSERT_FALSE(aceito);
      EXPECT_EQ(aceito.error(), erro(ClipboardError::SentidoDesligado{}));
    } else {
      ASSERT_TRUE(aceito);
      EXPECT_TRUE(*aceito);
    }
  }
}

TEST(ClipboardSync, OLimiteDeixaPassarOIgualERecusaOMaior) {
  // The comparison is strictly greater than the limit, so 10 bytes pass under a limit of 10 and 11
  // do not.
  ClipboardSync sync(config(M::automatico, M::automatico, 10));
  auto igual = sync.preparar(H2V, texto(std::string(10, 'a')));
  ASSERT_TRUE(igual);
  EXPECT_TRUE(*igual);
  auto maior = sync.preparar(H2V, texto(std::string(11, 'a')));
  ASSERT_FALSE(maior);
  EXPECT_EQ(maior.error(), erro(ClipboardError::ConteudoGrandeDemais{11, 10}));
  EXPECT_EQ(maior.error().texto(), "conteúdo de 11 bytes excede o limite de 10; use transferência de arquivo");
  EXPECT_EQ(sync.proximo_seq(), 2u) << "a refusal changes nothing";
  // Names are not counted, and files add up.
  auto dois = sync.preparar(H2V, arquivos({{std::string(50, 'n'), std::vector<std::uint8_t>(5)},
                                           {"b", std::vector<std::uint8_t>(6)}}));
  ASSERT_FALSE(dois);
  // The two files hold 5 + 6 = 11 bytes; the 50-byte name would have shown in this number had it
  // been counted.
  EXPECT_EQ(dois.error(), erro(ClipboardError::ConteudoGrandeDemais{11, 10}));
  // An empty file list differs from the ten letters remembered from the first step, so it still
  // produces a message.
  auto vazio = sync.preparar(H2V, arquivos({}));
  ASSERT_TRUE(vazio);
  EXPECT_TRUE(*vazio) << "no files is size 0";
}

// Only the immediately preceding content counts as a repeat, and the comparison covers the kind,
// the names and the bytes.
TEST(ClipboardSync, UmConteudoIgualAoUltimoNaoGeraMensagem) {
  const auto a = arquivos({{"f", {1, 2, 3}}});
  struct Passo {
    ClipboardConteudo conteudo;
    std::optional<std::uint64_t> seq;  // none: no message
  };
  // A suppressed repeat takes no number: "abd" gets 2 although two calls came before it.
  const Passo passos[] = {
      {texto("abc"), 1},
      {texto("abc"), std::nullopt},
      {texto("abd"), 2},
      {a, 3},
      {a, std::nullopt},
      {arquivos({{"f", {1, 2, 4}}}), 4},   // one byte changed
      {arquivos({{"g", {1, 2, 4}}}), 5},   // another name
      {texto("\x01\x02\x04"), 6},          // the same bytes as text are another kind
  };
  ClipboardSync sync(config(M::automatico, M::desligado));
  for (const auto& p : passos) {
    auto r = sync.preparar(H2V, p.conteudo);
    ASSERT_TRUE(r) << r.error().texto();
    if (p.seq) {
      ASSERT_TRUE(*r);
      EXPECT_EQ((*r)->seq, *p.seq);
    } else {
      EXPECT_FALSE(*r);
    }
  }
}

TEST(ClipboardSync, AceitarIgnoraRepeticoesEAntigasENaoDevolveOQueChegou) {
  ClipboardSync sync(config(M::automatico, M::manual));
  // After 5 is accepted, 5 again is a repeat and 3 is older, so both give false without an error;
  // 6 moves on.
  const std::pair<std::uint64_t, bool> passos[] = {{5, true}, {5, false}, {3, false}, {6, true}};
  for (auto [seq, esperado] : passos) {
    auto r = sync.aceitar(V2H, {seq, texto("t" + std::to_string(seq))});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, esperado) << seq;
  }
  EXPECT_EQ(sync.ultimo_seq_recebido(), 6u);
  // Ignored messages leave the memory alone, so the content is that of the last accepted number.
  EXPECT_EQ(sync.ultimo_conteudo(), texto("t6"));
  // `aceitar` and the prepare calls share one remembered content, which is why text that came from
  // the viewer is recognised when our own clipboard reports it as a change.
  auto eco = sync.preparar(H2V, texto("t6"));
  ASSERT_TRUE(eco);
  EXPECT_FALSE(*eco) << "what just arrived is not sent back";
  EXPECT_EQ(sync.proximo_seq(), 1u) << "the two directions' numbers are apart";
}

TEST(ClipboardSync, AceitarOlhaOModoAntesDoTamanhoEOTamanhoAntesDoSeq) {
  ClipboardSync desligado(config(M::automatico, M::desligado, 1));
  // Six bytes also exceed the limit of 1, but the closed direction is what gets reported.
  auto r = desligado.aceitar(V2H, {1, texto("grande")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), erro(ClipboardError::SentidoDesligado{}));

  ClipboardSync sync(config(M::desligado, M::automatico, 3));
  ASSERT_TRUE(sync.aceitar(V2H, {9, texto("abc")}).value());
  // Number 9 is a repeat and four bytes are too many. An error instead of false shows that the
  // size is looked at before the number.
  auto repetida_grande = sync.aceitar(V2H, {9, texto("abcd")});
  ASSERT_FALSE(repetida_grande);
  EXPECT_EQ(repetida_grande.error(), erro(ClipboardError::ConteudoGrandeDemais{4, 3}));
  EXPECT_EQ(sync.ultimo_conteudo(), texto("abc"));
}

TEST(ClipboardSync, ArquivosQueNaoCabemNoCanalSaoRecusadosPeloTamanhoCodificado) {
  // 2.5 MiB of 0xff bytes is under the 3 MiB limit, but as numbers ("255,")
  // it is 10 MiB on the channel.
  ClipboardSync sync(config(M::automatico, M::automatico));
  // The raw size passes the first check, and the worst-case estimate is 4096 + 4 × 2621440 + 6 +
  // 32 = 10489894, above the ceiling. The message is therefore really encoded, and that measured
  // size is what the error carries.
  auto r = sync.preparar(H2V, arquivos({{"f", std::vector<std::uint8_t>(2621440, 0xff)}}));
  ASSERT_FALSE(r);
  const auto* e = std::get_if<ClipboardError::ConteudoGrandeDemais>(&r.error().v);
  ASSERT_TRUE(e) << r.error().texto();
  EXPECT_EQ(e->limite, control::kTetoDaMensagem);
  EXPECT_GT(e->tamanho, 10000000u);
  EXPECT_EQ(sync.proximo_seq(), 1u);
  // Zero bytes are one digit each: the same size fits.
  auto cabe = sync.preparar(H2V, arquivos({{"f", std::vector<std::uint8_t>(2621440, 0)}}));
  ASSERT_TRUE(cabe) << cabe.error().texto();
  ASSERT_TRUE(*cabe);
  // The returned message is encoded once more to confirm that what was let through really fits the
  // channel.
  auto bytes = control::Controle{control::Controle::Clipboard{**cabe}}.codificar();
  ASSERT_TRUE(bytes);
  EXPECT_LE(bytes->size(), control::kTetoDaMensagem);
}

TEST(ClipboardError, TextosDeCadaVariante) {
  // The text of the too-large variant is checked in the limit test above, where its two numbers
  // are known.
  const std::pair<ClipboardError, const char*> casos[] = {
      {erro(ClipboardError::SentidoDesligado{}), "sincronização de área de transferência está desligada neste sentido"},
      {erro(ClipboardError::AutomaticoDesligado{}),
       "sincronização automática está desligada; este conteúdo precisa ser enviado explicitamente pelo usuário"},
      {ClipboardError::indisponivel("x"), "área de transferência indisponível: x"},
      {erro(ClipboardError::FormatoNaoSuportado{"y"}), "formato de área de transferência não suportado: y"},
  };
  for (const auto& [e, t] : casos) EXPECT_EQ(e.texto(), t);
}

}  // namespace
}  // namespace qor::session

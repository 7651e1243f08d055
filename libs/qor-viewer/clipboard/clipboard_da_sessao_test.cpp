#include "qor-viewer/clipboard/clipboard_da_sessao.hpp"

#include <gtest/gtest.h>

#include "qor-base/testes/captura_de_log.hpp"

namespace qor::viewer {
namespace {

using control::ClipboardConteudo;
using control::ClipboardMensagem;
using session::ClipboardConfig;
using session::ModoClipboard;

ClipboardConteudo texto(std::string t) { return {ClipboardConteudo::Texto{std::move(t)}}; }

std::size_t codificado(std::uint64_t seq, const std::string& t) {
  auto c = control::Controle{control::Controle::Clipboard{ClipboardMensagem{seq, texto(t)}}}.codificar();
  EXPECT_TRUE(c);
  return c ? c->size() : 0;
}

// The content whose message is exactly `alvo` bytes once encoded with seq 1.
std::string texto_de_mensagem_com(std::size_t alvo) {
  const std::size_t base = codificado(1, "");
  return std::string(alvo - base, 'x');
}

session::ClipboardSync sync_automatico() {
  return session::ClipboardSync(
      ClipboardConfig{ModoClipboard::automatico, ModoClipboard::automatico, 16 * 1024 * 1024});
}

// The message is the unit the channel refuses: 8,388,608 encoded bytes go,
// one more is refused without using up a sequence number or the memory of
// the last content, so the same content is tried again when copied again.
TEST(ClipboardDaSessao, TetoDoCanalNaMensagemCodificada) {
  auto sync = sync_automatico();
  const std::string grande = texto_de_mensagem_com(8'388'609);
  auto recusado = preparar_clipboard(sync, texto(grande));
  ASSERT_FALSE(recusado);
  EXPECT_EQ(recusado.error(),
            (session::ClipboardError{session::ClipboardError::ConteudoGrandeDemais{8'388'609, 8'388'608}}));
  EXPECT_EQ(sync.proximo_seq(), 1u);
  EXPECT_FALSE(sync.ultimo_conteudo());
  EXPECT_FALSE(preparar_clipboard(sync, texto(grande))) << "tentado de novo, recusado de novo";

  const std::string cabe = texto_de_mensagem_com(8'388'608);
  auto enviado = preparar_clipboard(sync, texto(cabe));
  ASSERT_TRUE(enviado) << enviado.error().texto();
  ASSERT_TRUE(*enviado);
  auto bytes = (*enviado)->codificar();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 8'388'608u);
  auto repetido = preparar_clipboard(sync, texto(cabe));
  ASSERT_TRUE(repetido);
  EXPECT_FALSE(*repetido) << "o mesmo conteúdo não vai duas vezes";
}

TEST(ClipboardDaSessao, MensagensDoHost) {
  struct Caso {
    std::uint64_t seq;
    bool escrito;
  };
  auto sync = sync_automatico();
  testes::CapturaDeLog log("qor_viewer::clipboard=debug");
  for (const Caso& c : {Caso{5, true}, Caso{5, false}, Caso{3, false}, Caso{6, true}}) {
    auto r = aplicar_clipboard_do_host(sync, ClipboardMensagem{c.seq, texto("t" + std::to_string(c.seq))});
    EXPECT_EQ(r.has_value(), c.escrito) << c.seq;
    if (r) {
      EXPECT_EQ(*r, texto("t" + std::to_string(c.seq)));
    }
  }
  EXPECT_EQ(log.com("eco da própria área de transferência; ignorado"), 2u);
  // What just arrived is not sent straight back.
  auto eco = preparar_clipboard(sync, texto("t6"));
  ASSERT_TRUE(eco);
  EXPECT_FALSE(*eco);

  session::ClipboardSync desligado(ClipboardConfig{});
  EXPECT_FALSE(aplicar_clipboard_do_host(desligado, ClipboardMensagem{1, texto("x")}));
  EXPECT_EQ(log.com("área de transferência recusada"), 1u);
}

}  // namespace
}  // namespace qor::viewer

#include "qor-app/tela/clipboard/vigia_do_clipboard.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <fstream>

#include "qor-app/testes/captura_de_log.hpp"
#include "qor-session/clipboard/area_falsa.hpp"

namespace qor::app {
namespace {

namespace fs = std::filesystem;
using viewer::ComandoDaSessao;

class VigiaDoClipboardLocal : public ::testing::Test {
 protected:
  VigiaDoClipboardLocal() {
    auto [tx, rx] = criar_canal<ComandoDaSessao>(io.get_executor(), {.mensagens = 32});
    comandos.emplace(std::move(tx));
    recebidos.emplace(std::move(rx));
    pasta = fs::temp_directory_path() / ("vigia-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    for (const char* nome : {"a.txt", "b.txt"}) std::ofstream(pasta / nome) << nome;
    a = pasta / "a.txt";
    b = pasta / "b.txt";
  }
  ~VigiaDoClipboardLocal() override { fs::remove_all(pasta); }

  void quadro() { vigiar_clipboard_local(vigia, local, *comandos); }
  // What the frames so far offered the host, in order.
  std::vector<ComandoDaSessao> ofertas() {
    std::vector<ComandoDaSessao> v;
    while (auto c = recebidos->tentar_receber()) v.push_back(std::move(*c));
    return v;
  }

  boost::asio::io_context io;
  std::shared_ptr<session::AreaFalsa> area = std::make_shared<session::AreaFalsa>();
  session::ClipboardDaMaquina local{area};
  std::optional<Remetente<ComandoDaSessao>> comandos;
  std::optional<Receptor<ComandoDaSessao>> recebidos;
  VigiaDoClipboard vigia;
  fs::path pasta, a, b;
};

TEST_F(VigiaDoClipboardLocal, ATextCopiedDuringTheSessionGoesOnceAndWhatWasThereBeforeNever) {
  area->copiar_texto("de antes");
  vigia.clipboard_na_abertura = area->sequencia();  // the tab opened now
  quadro();
  EXPECT_TRUE(ofertas().empty());

  area->copiar_texto("olá");
  const int leituras = area->estado().leituras;
  for (int i = 0; i < 3; ++i) quadro();
  auto v = ofertas();
  ASSERT_EQ(v.size(), 1u);
  const auto* c = std::get_if<viewer::comando_da_sessao::Clipboard>(&v[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->conteudo, (control::ClipboardConteudo{control::ClipboardConteudo::Texto{"olá"}}));
  // Read on the change only, not on every frame.
  EXPECT_EQ(area->estado().leituras, leituras + 1);
}

TEST_F(VigiaDoClipboardLocal, TheSameFilesTwiceGoOnceUnlessSomethingElseWasCopiedBetween) {
  const auto arquivos = [&](const std::vector<ComandoDaSessao>& v) {
    std::vector<std::vector<fs::path>> r;
    for (const auto& c : v)
      if (const auto* f = std::get_if<viewer::comando_da_sessao::CopiarArquivos>(&c)) r.push_back(f->caminhos);
    return r;
  };
  area->copiar_caminhos({a, b});
  quadro();
  area->copiar_caminhos({a, b});
  quadro();
  EXPECT_EQ(arquivos(ofertas()), (std::vector<std::vector<fs::path>>{{a, b}}));

  area->copiar_texto("entre");
  quadro();
  area->copiar_caminhos({a, b});
  quadro();
  auto v = ofertas();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<viewer::comando_da_sessao::Clipboard>(v[0]));
  EXPECT_EQ(arquivos(v), (std::vector<std::vector<fs::path>>{{a, b}}));
}

TEST_F(VigiaDoClipboardLocal, WithoutASequenceNumberEveryFrameReadsAndLogsTheChange) {
  testes::CapturaDeLog log;
  area->copiar_texto("x");
  area->mudar([](auto& e) { e.sequencia.reset(); });
  quadro();
  quadro();
  EXPECT_EQ(log.contar("clipboard local mudou; lendo"), 2u);
  EXPECT_EQ(ofertas().size(), 2u);
}

TEST_F(VigiaDoClipboardLocal, AReadFailureSendsNothingAndTheNextChangeIsReadAgain) {
  testes::CapturaDeLog log;
  area->copiar_caminhos({a}, "texto junto");
  area->mudar([](auto& e) { e.falha_ao_ler_caminhos = session::ClipboardError::indisponivel("sem dono"); });
  quadro();
  // The content read tries the files first too, so both reads fail.
  EXPECT_EQ(log.contar("qorbridge: clipboard local: falha ao ler caminhos"), 1u);
  EXPECT_EQ(log.contar("qorbridge: clipboard local: falha ao ler erro="), 1u);
  EXPECT_TRUE(ofertas().empty());

  area->mudar([](auto& e) { e.falha_ao_ler_caminhos.reset(); });
  area->copiar_texto("depois");
  quadro();
  EXPECT_EQ(ofertas().size(), 1u);

  // With the tab's end gone the offer is dropped without blocking.
  recebidos.reset();
  area->copiar_texto("ninguém ouve");
  quadro();
  EXPECT_EQ(log.contar("clipboard local: enviando ao host"), 2u);
}

}  // namespace
}  // namespace qor::app

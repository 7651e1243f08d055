#include "qor-app/tela/sessao/enviar_arquivo.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

namespace qor::app {
namespace {

TEST(EnviarArquivoPelaAba, TheLogShowsOnlyASendTheSessionTookAndARefusalIsAnErrorNotice) {
  const char* kRecusa = "não consegui enviar o arquivo: a sessão não está pronta";
  boost::asio::io_context io;
  Aplicativo app;

  // No session yet.
  enviar_arquivo_pela_aba(app, "/tmp/a.bin");
  EXPECT_TRUE(app.aba_ativa.registro_de_transferencias.empty());
  ASSERT_EQ(app.notificacoes.size(), 1u);
  EXPECT_EQ(app.notificacoes.back().texto, kRecusa);
  EXPECT_EQ(app.notificacoes.back().tipo, TipoDeNotificacao::Erro);

  // A session: queued and recorded.
  auto [tx, rx] = criar_canal<viewer::ComandoDaSessao>(io.get_executor(), {.mensagens = 1});
  app.aba_ativa.comandos_da_sessao.emplace(std::move(tx));
  enviar_arquivo_pela_aba(app, "/tmp/a.bin");
  ASSERT_EQ(app.aba_ativa.registro_de_transferencias.size(), 1u);
  EXPECT_EQ(app.aba_ativa.registro_de_transferencias.back(), "→ /tmp/a.bin…");
  auto comando = rx.tentar_receber();
  ASSERT_TRUE(comando);
  const auto* enviar = std::get_if<viewer::comando_da_sessao::EnviarArquivo>(&*comando);
  ASSERT_NE(enviar, nullptr);
  EXPECT_EQ(enviar->caminho, "/tmp/a.bin");

  // A full channel, then a closed one: refused, nothing recorded.
  enviar_arquivo_pela_aba(app, "/tmp/b.bin");
  enviar_arquivo_pela_aba(app, "/tmp/c.bin");
  EXPECT_EQ(app.aba_ativa.registro_de_transferencias.size(), 2u);
  { auto fora = std::move(rx); }
  enviar_arquivo_pela_aba(app, "/tmp/d.bin");
  EXPECT_EQ(app.aba_ativa.registro_de_transferencias.size(), 2u);
  EXPECT_EQ(app.notificacoes.back().texto, kRecusa);
}

}  // namespace
}  // namespace qor::app

#include "qor-host/sessao/registro_da_sessao.hpp"

#include <fstream>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-host/testes/pasta_temporaria.hpp"

namespace qor::host {
namespace {

using session::AcaoAuditada;

proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }

ParametrosDaSessao parametros(std::shared_ptr<TrilhaCompartilhada> trilha) {
  ParametrosDaSessao p{.segredo = auth::FonteDoSegredo::sem_senha("frase-que-nao-aparece")};
  p.trilha = std::move(trilha);
  p.viewer = id(987654321);
  return p;
}

const AcaoAuditada kAcoes[] = {
    {AcaoAuditada::Visualizou{}},
    {AcaoAuditada::TransferiuArquivo{"listagem: /tmp", 0, session::Direcao::enviado}},
    {AcaoAuditada::Desconectado{}},
};

TEST(RegistroDaSessao, AJanelaRecebeCadaAcaoAntesDaTrilhaMesmoQuandoOArquivoFalha) {
  teste::PastaTemporaria pasta;
  ASSERT_TRUE(pasta.criada());
  auto trilha = std::make_shared<TrilhaCompartilhada>(
      session::TrilhaAuditoria::com_arquivo(8, pasta / "nao-existe" / "trilha.jsonl"));
  boost::asio::io_context io;
  auto [janela, sessao] = criar_canais_da_janela(io.get_executor());
  auto p = parametros(trilha);
  p.ligar_a_janela(std::move(sessao));

  teste::LinhasDeLog log("error");
  // The failed trail write is logged with the trail's lock held: by then the
  // window must already hold the action.
  std::vector<std::size_t> na_janela_ao_falhar;
  log.ao_escrever([&](std::string_view) { na_janela_ao_falhar.push_back(janela.eventos.na_fila()); });

  for (const auto& acao : kAcoes) registrar_evento_da_sessao(p, acao);

  EXPECT_EQ(na_janela_ao_falhar, (std::vector<std::size_t>{1, 2, 3}));
  auto erros = log.com("falha ao gravar na trilha de auditoria");
  ASSERT_EQ(erros.size(), 3u);
  EXPECT_NE(erros[0].find("ERROR qor_host::sessao:"), std::string::npos) << erros[0];
  EXPECT_NE(erros[0].find("erro="), std::string::npos) << erros[0];
  for (const auto& acao : kAcoes) {
    auto e = janela.eventos.tentar_receber();
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, EventoDaSessao{EventoDaSessao::Auditoria{acao}});
  }
  // The ring keeps what the file could not take, with the viewer as the peer.
  std::lock_guard g(trilha->mutex);
  ASSERT_EQ(trilha->trilha.eventos().size(), 3u);
  EXPECT_EQ(trilha->trilha.eventos()[0].peer, id(987654321));
  EXPECT_EQ(trilha->trilha.eventos()[0].origem, std::nullopt);
  EXPECT_EQ(trilha->trilha.eventos()[2].acao, kAcoes[2]);
}

TEST(RegistroDaSessao, SemJanelaATrilhaEhEscritaEEventosSomem) {
  teste::PastaTemporaria pasta;
  ASSERT_TRUE(pasta.criada());
  auto arquivo = pasta / "trilha.jsonl";
  auto trilha = std::make_shared<TrilhaCompartilhada>(session::TrilhaAuditoria::com_arquivo(8, arquivo));
  auto p = parametros(trilha);
  ASSERT_FALSE(p.eventos);
  EXPECT_FALSE(p.pedidos_da_janela.chat);
  EXPECT_FALSE(p.pedidos_da_janela.transferencias);

  teste::LinhasDeLog log("warn");
  for (const auto& acao : kAcoes) registrar_evento_da_sessao(p, acao);
  enviar_evento_a_janela(p, EventoDaSessao{EventoDaSessao::Chat{"oi"}});
  EXPECT_TRUE(log.linhas().empty());
  auto lidos = session::TrilhaAuditoria::ler_arquivo(arquivo);
  ASSERT_TRUE(lidos) << lidos.error().texto();
  ASSERT_EQ(lidos->size(), 3u);
  EXPECT_EQ((*lidos)[1].acao, kAcoes[1]);
}

TEST(RegistroDaSessao, UmaJanelaQueSeFoiNaoAtrapalhaASessao) {
  boost::asio::io_context io;
  auto [janela, sessao] = criar_canais_da_janela(io.get_executor());
  auto p = parametros(std::make_shared<TrilhaCompartilhada>(session::TrilhaAuditoria::em_memoria(4)));
  p.ligar_a_janela(std::move(sessao));
  janela.eventos.fechar();
  registrar_evento_da_sessao(p, kAcoes[0]);
  enviar_evento_a_janela(p, EventoDaSessao{EventoDaSessao::Aviso{"x"}});
  std::lock_guard g(p.trilha->mutex);
  EXPECT_EQ(p.trilha->trilha.eventos().size(), 1u);
}

TEST(ParametrosDaSessao, OsPedidosDaJanelaTemSuasCapacidadesEOSegredoNaoAparece) {
  boost::asio::io_context io;
  auto [janela, sessao] = criar_canais_da_janela(io.get_executor());
  auto p = parametros(nullptr);
  p.ligar_a_janela(std::move(sessao));
  ASSERT_TRUE(p.eventos && p.pedidos_da_janela.chat && p.pedidos_da_janela.transferencias);
  for (std::size_t i = 0; i < kCapacidadeDoChatDaJanela; ++i)
    ASSERT_EQ(janela.chat.tentar_enviar("linha"), ResultadoDoEnvio::Enviado);
  EXPECT_EQ(janela.chat.tentar_enviar("uma a mais"), ResultadoDoEnvio::Cheio);
  for (std::size_t i = 0; i < kCapacidadeDosComandosDaJanela; ++i)
    ASSERT_EQ(janela.transferencias.tentar_enviar({ComandoDeTransferencia::Cancelar{{i}}}), ResultadoDoEnvio::Enviado);
  EXPECT_EQ(janela.transferencias.tentar_enviar({ComandoDeTransferencia::Enviar{"/x"}}), ResultadoDoEnvio::Cheio);

  auto texto = p.depuracao();
  EXPECT_EQ(texto.find("frase-que-nao-aparece"), std::string::npos) << texto;
  EXPECT_NE(texto.find("segredo: <redigida>"), std::string::npos) << texto;
}

}  // namespace
}  // namespace qor::host

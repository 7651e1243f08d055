#include "qor-host/sessao/decisoes_de_transferencia.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "qor-files/testes/pasta_temporaria.hpp"

namespace qor::host {
namespace {

namespace fs = std::filesystem;
using files::testes::PastaTemporaria;

TEST(CancelarEnvioPeloHost, SoHaoQueCancelarComUmDownloadEmAndamento) {
  PastaTemporaria pasta;
  DownloadDoHost download;
  EXPECT_EQ(cancelar_envio_pelo_host(download, "x"), std::nullopt);

  const auto arquivo = pasta.caminho() / "a.bin";
  std::ofstream(arquivo) << std::string(70000, 'a');
  auto oferta = download.iniciar_download(arquivo);
  ASSERT_TRUE(oferta) << oferta.error();
  const TransferId id = std::get<Mensagem::Oferta>(oferta->v).id;
  ASSERT_TRUE(download.tratar_resposta_do_download(Mensagem{Mensagem::Aceite{id}}) == std::nullopt);
  ASSERT_TRUE(download.enviando());
  ASSERT_TRUE(download.proximo_bloco_do_download());

  auto m = cancelar_envio_pelo_host(download, std::string(kCanceladoPeloHost));
  EXPECT_EQ(m, (Mensagem{Mensagem::Cancelamento{id, "cancelado por quem compartilha a tela"}}));
  // Idle: nothing more is read, and a second cancel finds nothing.
  EXPECT_FALSE(download.enviando());
  EXPECT_EQ(download.proximo_bloco_do_download(), std::nullopt);
  EXPECT_EQ(cancelar_envio_pelo_host(download, "x"), std::nullopt);
}

TEST(RecusarRecebimentoPeloHost, EncerraARecepcaoApagaOParcialEIgnoraODesconhecido) {
  PastaTemporaria pasta;
  auto arquivos = ArquivosDoHost::novo(pasta.caminho());
  const TransferId id{7};
  auto r = arquivos.receber(Mensagem{Mensagem::Oferta{id, "x.txt", 10, std::nullopt, std::nullopt}}, Instante{});
  ASSERT_EQ(r.resposta, (Mensagem{Mensagem::Aceite{id}}));
  ASSERT_EQ(arquivos.recepcoes(), 1u);

  EXPECT_EQ(recusar_recebimento_pelo_host(arquivos, TransferId{8}, "y"), std::nullopt);
  EXPECT_EQ(arquivos.recepcoes(), 1u);

  auto m = recusar_recebimento_pelo_host(arquivos, id, std::string(kRecusadoPeloHost));
  EXPECT_EQ(m, (Mensagem{Mensagem::Cancelamento{id, "recusado por quem compartilha a tela"}}));
  EXPECT_EQ(arquivos.recepcoes(), 0u);
  EXPECT_FALSE(arquivos.tem_recepcao(id));
  EXPECT_TRUE(fs::is_empty(pasta.caminho()));  // the partial file went with it
}

}  // namespace
}  // namespace qor::host

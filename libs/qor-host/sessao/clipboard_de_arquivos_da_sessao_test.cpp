#include "qor-host/sessao/clipboard_de_arquivos_da_sessao.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "qor-host/sessao/thread_do_clipboard_ole_falsa.hpp"
#include "qor-host/testes/linhas_de_log.hpp"

namespace qor::host {
namespace {

using control::ArquivoOfertado;

constexpr const char* kSemClipboard =
    "WARN qor_host::sessao: sem clipboard de arquivo nesta sessão erro=\"a thread de clipboard não conseguiu "
    "inicializar o COM\"";

struct Montagem {
  std::shared_ptr<RegistroDoClipboardOleFalso> ole = std::make_shared<RegistroDoClipboardOleFalso>();
  std::pair<Remetente<PedidoDeConteudo>, Receptor<PedidoDeConteudo>> canal =
      criar_canal_entre_threads<PedidoDeConteudo>();
  ClipboardDeArquivosDaSessao clipboard = ClipboardDeArquivosDaSessao::novo(canal.first, iniciar_clipboard_ole_falso(ole));

  // A reader opening file `indice` of the offer at `oferta`, on a thread of
  // its own as a pasting program would.
  std::shared_ptr<ConteudoVirtual> ler(std::size_t oferta, std::uint32_t indice) {
    std::shared_ptr<ConteudoVirtual> c;
    std::thread([&] { c = ole->ofertas.at(oferta).provedor(indice); }).join();
    return c;
  }
};

TEST(ClipboardDeArquivosDaSessao, UmaSegundaOfertaFalhaOQueAPrimeiraAindaEsperavaESoElaFicaNoClipboard) {
  Montagem m;
  m.clipboard.anunciar_arquivos_do_viewer(1, {ArquivoOfertado{"a.txt", 10}, ArquivoOfertado{"b.txt", 20}});
  auto primeiro = m.ler(0, 0);
  ASSERT_TRUE(primeiro);
  EXPECT_EQ(primeiro->estado(), EstadoDoConteudo{Aguardando{}});

  const std::vector<ArquivoOfertado> segunda{ArquivoOfertado{"c.txt", 5}};
  m.clipboard.anunciar_arquivos_do_viewer(2, segunda);
  EXPECT_EQ(primeiro->estado(), EstadoDoConteudo{Falhou{kClipboardSubstituido}});
  EXPECT_EQ(m.clipboard.registro().obter(1, 0), nullptr);
  EXPECT_EQ(m.ole->inicios, 1) << "a thread sobe uma vez e fica";
  ASSERT_EQ(m.ole->ofertas.size(), 2u);
  EXPECT_EQ(m.ole->ofertas.back().arquivos, segunda);
  auto do_segundo = m.ler(1, 0);
  EXPECT_EQ(m.clipboard.registro().obter(2, 0), do_segundo);
}

TEST(ClipboardDeArquivosDaSessao, UmArquivoLidoDuasVezesPedeAoViewerUmaVezEOsRelatosOAvancam) {
  teste::LinhasDeLog log;
  Montagem m;
  m.clipboard.anunciar_arquivos_do_viewer(7, {ArquivoOfertado{"x.bin", 3}, ArquivoOfertado{"y.bin", 4}});
  auto um = m.ler(0, 0);
  auto outro = m.ler(0, 0);
  EXPECT_EQ(um, outro);
  EXPECT_EQ(log.com("INFO qor_host::sessao: Explorer pediu o conteúdo; pedindo ao viewer grupo=7 indice=0").size(),
            1u);
  auto& pedidos = m.canal.second;
  EXPECT_EQ(pedidos.receber_sem_esperar(), (PedidoDeConteudo{7, 0}));
  EXPECT_EQ(pedidos.receber_sem_esperar(), std::unexpected(SemMensagem::Vazio));

  m.clipboard.relatar(Relato{.grupo = 7, .indice = 0, .bytes = 2, .parcial = "/tmp/x.parcial"});
  EXPECT_EQ(um->estado(), EstadoDoConteudo{(Recebendo{"/tmp/x.parcial", 2})});
  m.clipboard.relatar(Relato{.grupo = 7, .indice = 0, .bytes = 3, .parcial = "/tmp/x.parcial", .final = "/tmp/x.bin"});
  EXPECT_EQ(um->estado(), EstadoDoConteudo{(Completo{"/tmp/x.bin", 3})});

  // With the session loop gone the read still gets its content, which waits.
  pedidos.fechar();
  auto sem_sessao = m.ler(0, 1);
  ASSERT_TRUE(sem_sessao);
  EXPECT_EQ(sem_sessao->estado(), EstadoDoConteudo{Aguardando{}});
}

TEST(ClipboardDeArquivosDaSessao, SemAThreadDeClipboardAOfertaSePerdeEAProximaTentaDeNovo) {
  teste::LinhasDeLog log;
  Montagem m;
  m.ole->falhas = 1;
  auto antigo = m.clipboard.registro().obter_ou_criar(9, 0).conteudo;
  m.clipboard.anunciar_arquivos_do_viewer(1, {ArquivoOfertado{"a.txt", 1}});
  EXPECT_EQ(log.com(kSemClipboard).size(), 1u);
  EXPECT_TRUE(m.ole->ofertas.empty());
  EXPECT_EQ(antigo->estado(), EstadoDoConteudo{Falhou{kClipboardSubstituido}}) << "o grupo anterior sai mesmo assim";

  m.clipboard.anunciar_arquivos_do_viewer(2, {ArquivoOfertado{"b.txt", 2}});
  m.clipboard.anunciar_arquivos_do_viewer(3, {ArquivoOfertado{"c.txt", 3}});
  EXPECT_EQ(m.ole->inicios, 2);
  EXPECT_EQ(m.ole->ofertas.size(), 2u);
  EXPECT_EQ(log.com("sem clipboard de arquivo").size(), 1u);
  EXPECT_EQ(m.ole->encerradas, 0);
  {
    auto fim = std::move(m.clipboard);
  }
  EXPECT_EQ(m.ole->encerradas, 1) << "largar o registro da sessão para a thread";
}

}  // namespace
}  // namespace qor::host

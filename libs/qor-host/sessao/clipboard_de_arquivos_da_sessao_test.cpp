// The session's file clipboard over the real clipboard thread on the fake
// platform, whose pastes run on the thread as other programs' calls do.
#include "qor-host/sessao/clipboard_de_arquivos_da_sessao.hpp"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "qor-host/clipboard_ole/apartamento_falso.hpp"
#include "qor-host/clipboard_ole/iniciar_clipboard_ole.hpp"
#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-host/testes/pasta_temporaria.hpp"

namespace qor::host {
namespace {

using namespace std::chrono_literals;
using control::ArquivoOfertado;

constexpr auto kPrazo = 20s;

struct Montagem {
  ApartamentoFalso plataforma;
  std::pair<Remetente<PedidoDeConteudo>, Receptor<PedidoDeConteudo>> canal =
      criar_canal_entre_threads<PedidoDeConteudo>();
  std::optional<ClipboardDeArquivosDaSessao> clipboard{
      ClipboardDeArquivosDaSessao::novo(canal.first, iniciar_clipboard_ole(plataforma.abrir(), kPrazo))};
  std::optional<PedidoDeConteudo> proximo_pedido() { return canal.second.receber_bloqueando_ate(std::chrono::steady_clock::now() + kPrazo); }
};

TEST(ClipboardDeArquivosDaSessao, UmaSegundaOfertaFalhaOQueAPrimeiraAindaEsperavaESoElaFicaNoClipboard) {
  teste::LinhasDeLog log;
  Montagem m;
  m.clipboard->anunciar_arquivos_do_viewer(1, {ArquivoOfertado{"a.txt", 10}, ArquivoOfertado{"b.txt", 20}});
  auto primeiro = m.plataforma.esperar_anuncio(1, kPrazo);
  ASSERT_TRUE(primeiro);
  m.plataforma.pedir_colagem();
  ASSERT_EQ(m.proximo_pedido(), (PedidoDeConteudo{1, 0}));
  auto esperando = m.clipboard->registro().obter(1, 0);
  ASSERT_TRUE(esperando);

  // The paste is still waiting for the first file when the viewer copies
  // something else.
  m.clipboard->anunciar_arquivos_do_viewer(2, {ArquivoOfertado{"c.txt", 5}});
  EXPECT_EQ(esperando->estado(), EstadoDoConteudo{Falhou{kClipboardSubstituido}});
  auto colagem = m.plataforma.esperar_colagem(kPrazo);
  ASSERT_TRUE(colagem);
  EXPECT_FALSE(*colagem) << "a colagem do grupo substituído não pode dar arquivos";
  auto segundo = m.plataforma.esperar_anuncio(2, kPrazo);
  ASSERT_TRUE(segundo);
  EXPECT_NE(segundo, primeiro);
  EXPECT_EQ(m.plataforma.anunciados(), 2u);
  EXPECT_EQ(m.clipboard->registro().obter(1, 0), nullptr);
  EXPECT_EQ(log.com("thread do clipboard OLE no ar").size(), 1u) << "a thread sobe uma vez e fica";
}

TEST(ClipboardDeArquivosDaSessao, UmArquivoLidoDuasVezesPedeAoViewerUmaVezEOsRelatosOAvancam) {
  teste::LinhasDeLog log;
  teste::PastaTemporaria pasta;
  Montagem m;
  // Two readers of file 0 of group 7, each on a thread of its own.
  auto& registro = m.clipboard->registro();
  std::shared_ptr<ConteudoVirtual> um, outro;
  {
    Remetente<PedidoDeConteudo> a = m.canal.first, b = m.canal.first;
    std::thread t1([&] { um = pedir_conteudo_ao_viewer(registro, a, 7, 0); });
    std::thread t2([&] { outro = pedir_conteudo_ao_viewer(registro, b, 7, 0); });
    t1.join();
    t2.join();
  }
  ASSERT_TRUE(um);
  EXPECT_EQ(um, outro);
  EXPECT_EQ(log.com("INFO qor_host::sessao: Explorer pediu o conteúdo; pedindo ao viewer grupo=7 indice=0").size(),
            1u);
  EXPECT_EQ(m.canal.second.receber_sem_esperar(), (PedidoDeConteudo{7, 0}));
  EXPECT_EQ(m.canal.second.receber_sem_esperar(), std::unexpected(SemMensagem::Vazio));

  m.clipboard->relatar(Relato{.grupo = 7, .indice = 0, .bytes = 2, .parcial = pasta / "x.parcial"});
  EXPECT_EQ(um->estado(), EstadoDoConteudo{(Recebendo{pasta / "x.parcial", 2})});
  m.clipboard->relatar(Relato{.grupo = 7, .indice = 0, .bytes = 3, .final = pasta / "x.bin"});
  EXPECT_EQ(um->estado(), EstadoDoConteudo{(Completo{pasta / "x.bin", 3})});
  m.clipboard->relatar(Relato{.grupo = 8, .indice = 0, .bytes = 3, .final = pasta / "y.bin"});
  EXPECT_EQ(registro.obter(8, 0), nullptr) << "um relato sem conteúdo não cria um";

  // With the session loop gone the read still gets its content, which waits.
  m.canal.second.fechar();
  auto sem_sessao = pedir_conteudo_ao_viewer(registro, m.canal.first, 7, 1);
  ASSERT_TRUE(sem_sessao);
  EXPECT_EQ(sem_sessao->estado(), EstadoDoConteudo{Aguardando{}});
}

TEST(ClipboardDeArquivosDaSessao, SemAThreadDeClipboardAOfertaSePerdeEAProximaTentaDeNovo) {
  teste::LinhasDeLog log;
  Montagem m;
  m.plataforma.falhar_ao_abrir(true);
  auto antigo = m.clipboard->registro().obter_ou_criar(9, 0).conteudo;
  m.clipboard->anunciar_arquivos_do_viewer(1, {ArquivoOfertado{"a.txt", 1}});
  EXPECT_EQ(log.com("WARN qor_host::sessao: sem clipboard de arquivo nesta sessão erro=\"a thread de clipboard não "
                    "conseguiu inicializar o COM\"")
                .size(),
            1u);
  EXPECT_EQ(m.plataforma.anunciados(), 0u);
  EXPECT_EQ(antigo->estado(), EstadoDoConteudo{Falhou{kClipboardSubstituido}}) << "o grupo anterior sai mesmo assim";

  m.plataforma.falhar_ao_abrir(false);
  m.clipboard->anunciar_arquivos_do_viewer(2, {ArquivoOfertado{"b.txt", 2}});
  ASSERT_TRUE(m.plataforma.esperar_anuncio(1, kPrazo));
  m.clipboard->anunciar_arquivos_do_viewer(3, {ArquivoOfertado{"c.txt", 3}});
  ASSERT_TRUE(m.plataforma.esperar_anuncio(2, kPrazo));
  EXPECT_EQ(log.com("WARN qor_host::sessao: sem clipboard de arquivo").size(), 1u);
  EXPECT_EQ(log.com("thread do clipboard OLE no ar").size(), 1u);
  EXPECT_FALSE(m.plataforma.esvaziado());
  m.clipboard.reset();
  EXPECT_TRUE(m.plataforma.esvaziado()) << "largar o registro da sessão para a thread";
}

}  // namespace
}  // namespace qor::host

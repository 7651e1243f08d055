// The clipboard thread over the fake platform: its start and its failure,
// the mailbox, and pastes run on the thread itself, as other programs' calls
// are. Every wait for the thread has a deadline.
#include "qor-host/clipboard_ole/clipboard_ole.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "qor-files/testes/pasta_temporaria.hpp"
#include "qor-host/clipboard_ole/apartamento_falso.hpp"
#include "qor-host/clipboard_ole/iniciar_clipboard_ole.hpp"
#include "qor-host/testes/pedidos_de_conteudo.hpp"
#include "qor-host/testes/linhas_de_log.hpp"

namespace qor::host {
namespace {

using namespace std::chrono_literals;
constexpr auto kPrazo = 20s;
using Pedidos = teste::PedidosDeConteudo;

std::vector<control::ArquivoOfertado> arquivos(std::size_t n) {
  std::vector<control::ArquivoOfertado> a;
  for (std::size_t i = 0; i < n; ++i) a.push_back({"arquivo-" + std::to_string(i) + ".txt", 10 + i});
  return a;
}

std::uint32_t itens(ObjetoDeDados& objeto) {
  FormatoEtc f{registrar_formato(kDescritorDeGrupo), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  MeioDeArmazenamento meio;
  EXPECT_EQ(objeto.GetData(&f, &meio), S_OK);
  return static_cast<std::uint32_t>(meio.hglobal.at(0)) | static_cast<std::uint32_t>(meio.hglobal.at(1)) << 8;
}

TEST(ClipboardOle, UmaPlataformaQueNaoAbreDaOErroDoComDepoisDaLinhaDoOle) {
  teste::LinhasDeLog log("info");
  ApartamentoFalso plataforma;
  plataforma.falhar_ao_abrir(true);
  auto clip = ClipboardOle::iniciar(plataforma.abrir());
  ASSERT_FALSE(clip);
  EXPECT_EQ(clip.error().texto(), "a thread de clipboard não conseguiu inicializar o COM");
  EXPECT_EQ(log.com("não consegui inicializar o OLE; sem clipboard de arquivo nesta sessão").size(), 1u);
  EXPECT_TRUE(log.com("thread do clipboard OLE no ar").empty());
}

TEST(ClipboardOle, UmaOfertaSemArquivosEAnunciadaEOFimEsvaziaOClipboard) {
  teste::LinhasDeLog log("info");
  ApartamentoFalso plataforma;
  Pedidos pedidos;
  {
    auto clip = ClipboardOle::iniciar(plataforma.abrir());
    ASSERT_TRUE(clip) << clip.error().texto();
    EXPECT_NE(clip->thread_id(), 0u);
    ASSERT_TRUE(clip->ofertar({}, pedidos.provedor(1)));
    auto objeto = plataforma.esperar_anuncio(1, kPrazo);
    ASSERT_TRUE(objeto);
    EXPECT_EQ(itens(*objeto), 0u);
    EXPECT_FALSE(plataforma.esvaziado());
  }
  EXPECT_TRUE(plataforma.esvaziado());
  auto anunciados = log.com("arquivos do Ctrl+C anunciados na área de transferência (nenhum byte transferido ainda)");
  ASSERT_EQ(anunciados.size(), 1u);
  EXPECT_NE(anunciados[0].find("n=0"), std::string::npos) << anunciados[0];
  EXPECT_EQ(log.com("thread do clipboard OLE no ar").size(), 1u);
  EXPECT_EQ(log.com("thread do clipboard OLE encerrada").size(), 1u);
}

TEST(ClipboardOle, DuasOfertasAntesDeAThreadTomarAlgumaAnunciamSoASegunda) {
  ApartamentoFalso plataforma;
  Pedidos pedidos;
  auto clip = ClipboardOle::iniciar(plataforma.abrir());
  ASSERT_TRUE(clip) << clip.error().texto();
  ASSERT_TRUE(plataforma.segurar(kPrazo));
  ASSERT_TRUE(clip->ofertar(arquivos(1), pedidos.provedor(1)));
  ASSERT_TRUE(clip->ofertar(arquivos(2), pedidos.provedor(2)));
  plataforma.soltar();
  auto objeto = plataforma.esperar_anuncio(1, kPrazo);
  ASSERT_TRUE(objeto);
  EXPECT_EQ(itens(*objeto), 2u);
  clip->encerrar();
  EXPECT_EQ(plataforma.anunciados(), 1u);
  EXPECT_FALSE(clip->ofertar(arquivos(1), pedidos.provedor(3)));
}

TEST(ClipboardOle, UmaColagemNaThreadPedeOsArquivosUmAUmEDaOsCaminhos) {
  files::testes::PastaTemporaria pasta;
  ApartamentoFalso plataforma;
  Pedidos pedidos;
  auto clip = ClipboardOle::iniciar(plataforma.abrir(), 20s);
  ASSERT_TRUE(clip) << clip.error().texto();
  ASSERT_TRUE(clip->ofertar(arquivos(3), pedidos.provedor(4)));
  ASSERT_TRUE(plataforma.esperar_anuncio(1, kPrazo));
  plataforma.pedir_colagem();

  std::vector<std::filesystem::path> esperados;
  for (std::uint32_t i = 0; i < 3; ++i) {
    auto pedido = pedidos.proximo(kPrazo);
    ASSERT_EQ(pedido, i);
    EXPECT_EQ(pedidos.em_espera(), 0u) << "the next file was asked for before this one arrived";
    auto caminho = pasta / ("f" + std::to_string(i));
    std::ofstream(caminho, std::ios::binary) << std::string(10 + i, 'x');
    pedidos.registro().obter(4, i)->completo(caminho, 10 + i);
    esperados.push_back(caminho);
  }
  auto colagem = plataforma.esperar_colagem(kPrazo);
  ASSERT_TRUE(colagem);
  ASSERT_TRUE(*colagem) << colagem->error();
  EXPECT_EQ(**colagem, esperados);
}

TEST(ClipboardOle, UmArquivoQueFalhaRecusaAColagem) {
  teste::LinhasDeLog log("warn");
  ApartamentoFalso plataforma;
  Pedidos pedidos;
  auto clip = ClipboardOle::iniciar(plataforma.abrir(), 20s);
  ASSERT_TRUE(clip) << clip.error().texto();
  ASSERT_TRUE(clip->ofertar(arquivos(2), pedidos.provedor(5)));
  ASSERT_TRUE(plataforma.esperar_anuncio(1, kPrazo));
  plataforma.pedir_colagem();
  ASSERT_EQ(pedidos.proximo(kPrazo), 0u);
  pedidos.registro().obter(5, 0)->falhou("a sessão caiu antes de o arquivo chegar");
  auto colagem = plataforma.esperar_colagem(kPrazo);
  ASSERT_TRUE(colagem);
  ASSERT_FALSE(*colagem);
  EXPECT_EQ(colagem->error(), "o arquivo 0 não chegou");
  EXPECT_EQ(pedidos.em_espera(), 0u);
  EXPECT_EQ(log.com("a sessão caiu antes de o arquivo chegar").size(), 1u);
}

TEST(ClipboardOle, EncerrarDuranteUmaLeituraQueEsperaVoltaDepoisDela) {
  files::testes::PastaTemporaria pasta;
  ApartamentoFalso plataforma;
  Pedidos pedidos;
  auto clip = ClipboardOle::iniciar(plataforma.abrir(), 60s);
  ASSERT_TRUE(clip) << clip.error().texto();
  ASSERT_TRUE(clip->ofertar(arquivos(1), pedidos.provedor(6)));
  ASSERT_TRUE(plataforma.esperar_anuncio(1, kPrazo));
  plataforma.pedir_colagem();
  ASSERT_EQ(pedidos.proximo(kPrazo), 0u);  // the thread now waits in the stream's read

  std::mutex m;
  std::vector<std::string> ordem;
  auto fim = std::async(std::launch::async, [&] {
    clip->encerrar();
    std::scoped_lock l(m);
    ordem.push_back("encerrou");
  });
  auto caminho = pasta / "f0";
  std::ofstream(caminho, std::ios::binary) << std::string(10, 'x');
  {
    std::scoped_lock l(m);
    ordem.push_back("chegou");
  }
  pedidos.registro().obter(6, 0)->completo(caminho, 10);
  ASSERT_EQ(fim.wait_for(kPrazo), std::future_status::ready);
  EXPECT_EQ(ordem, (std::vector<std::string>{"chegou", "encerrou"}));
  auto colagem = plataforma.esperar_colagem(kPrazo);
  ASSERT_TRUE(colagem && *colagem);
  EXPECT_TRUE(plataforma.esvaziado());
}

TEST(IniciarClipboardOle, OSeamDaSessaoLevaAsOfertasAThreadEDaOTextoDaFalha) {
  ApartamentoFalso plataforma;
  Pedidos pedidos;
  auto iniciar = iniciar_clipboard_ole(plataforma.abrir());
  {
    auto thread = iniciar();
    ASSERT_TRUE(thread) << thread.error();
    (*thread)->ofertar(arquivos(3), pedidos.provedor(8));
    auto objeto = plataforma.esperar_anuncio(1, kPrazo);
    ASSERT_TRUE(objeto);
    EXPECT_EQ(itens(*objeto), 3u);
  }
  EXPECT_TRUE(plataforma.esvaziado());
  plataforma.falhar_ao_abrir(true);
  auto falha = iniciar();
  ASSERT_FALSE(falha);
  EXPECT_EQ(falha.error(), "a thread de clipboard não conseguiu inicializar o COM");
}

}  // namespace
}  // namespace qor::host

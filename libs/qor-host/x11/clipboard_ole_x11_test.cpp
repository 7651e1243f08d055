// The clipboard thread on a private X server, with xclip as the pasting
// program and a scripted viewer that sends each file it is asked for through
// the real file transfer into the host's staging folder.
#include "qor-host/x11/clipboard_ole_x11.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "qor-files/remetente.hpp"
#include "qor-files/testes/pasta_temporaria.hpp"
#include "qor-host/arquivos.hpp"
#include "qor-host/clipboard.hpp"
#include "qor-host/testes/pedidos_de_conteudo.hpp"
#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-session/x11/area_x11.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::host {
namespace {

namespace fs = std::filesystem;
using files::testes::PastaTemporaria;
using namespace std::chrono_literals;
constexpr auto kPrazo = 20s;
constexpr std::uint64_t kGrupo = 7;

std::string ler_arquivo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Stands in for the viewer: takes the host's requests in order and sends each
// file through a real transfer, applying every report as the session does.
class ViewerRoteirizado {
 public:
  ViewerRoteirizado(std::vector<fs::path> origens, const fs::path& recebidos)
      : origens_(std::move(origens)), host_(ArquivosDoHost::novo(recebidos)) {}

  ProvedorDeConteudo provedor(std::shared_ptr<void> vida) { return pedidos_.provedor(kGrupo, std::move(vida)); }
  RegistroDeConteudos& registro() { return pedidos_.registro(); }
  std::size_t pedidos_em_espera() { return pedidos_.em_espera(); }
  std::expected<std::uint32_t, std::string> proximo_pedido() { return pedidos_.proximo(kPrazo); }
  // Serves `n` requests; the indices in the order asked, or what went wrong.
  std::expected<std::vector<std::uint32_t>, std::string> servir(std::size_t n) {
    std::vector<std::uint32_t> ordem;
    for (std::size_t k = 0; k < n; ++k) {
      auto i = proximo_pedido();
      if (!i) return std::unexpected(i.error());
      ordem.push_back(*i);
      if (auto r = enviar(*i); !r) return std::unexpected(r.error());
    }
    return ordem;
  }

 private:
  std::expected<void, std::string> enviar(std::uint32_t i) {
    auto remetente = files::Remetente::de_arquivo(files::TransferId{i + 1}, origens_.at(i));
    if (!remetente) return std::unexpected(remetente.error().texto());
    remetente->definir_marca(files::MarcaClipboard{kGrupo, static_cast<std::uint32_t>(origens_.size()), i});
    auto r = host_.receber(remetente->oferta(), Instante{});
    if (!r.resposta || !remetente->ao_receber(*r.resposta)) return std::unexpected(std::string("offer refused"));
    while (auto m = remetente->proxima()) {
      r = host_.receber(*m, Instante{});
      if (r.relato) registro().aplicar(*r.relato);
      if (std::holds_alternative<files::Mensagem::Fim>(m->v)) return {};
    }
    return std::unexpected(std::string("the sender stopped before the end"));
  }

  std::vector<fs::path> origens_;
  ArquivosDoHost host_;
  teste::PedidosDeConteudo pedidos_;
};

// Set when the last holder of the data object lets it go.
struct Liberado {
  std::promise<void> p;
  ~Liberado() { p.set_value(); }
};

TEST(ClipboardOleX11, SemDisplayAThreadNaoIniciaELogaALinhaDoOle) {
  auto xvfb = x11::teste::Xvfb::iniciar_com_tela("1280x720x24");
  ASSERT_TRUE(xvfb) << xvfb.error();
  const auto nome = xvfb->nome();
  xvfb->encerrar();
  teste::LinhasDeLog log("info");
  auto clip = ClipboardOle::iniciar(apartamento_x11(nome));
  ASSERT_FALSE(clip);
  EXPECT_EQ(clip.error().texto(), "a thread de clipboard não conseguiu inicializar o COM");
  EXPECT_EQ(log.com("não consegui inicializar o OLE; sem clipboard de arquivo nesta sessão").size(), 1u);
}

TEST(ClipboardOleX11, XclipColaOsTresArquivosQueOViewerMandaUmDeCadaVez) {
  auto xvfb = x11::teste::Xvfb::iniciar_com_tela("1280x720x24");
  ASSERT_TRUE(xvfb) << xvfb.error();
  PastaTemporaria origem, recebidos, saida;
  const std::vector<std::pair<std::string, std::size_t>> feitos = {
      {"relatório final.pdf", 70'000}, {"um.txt", 1}, {"dados.bin", 200'000}};
  std::vector<fs::path> origens;
  std::vector<control::ArquivoOfertado> ofertados;
  for (std::size_t k = 0; k < feitos.size(); ++k) {
    std::string dados(feitos[k].second, '\0');
    for (std::size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<char>(i * 7 + k);
    origens.push_back(origem / feitos[k].first);
    std::ofstream(origens.back(), std::ios::binary) << dados;
    ofertados.push_back({feitos[k].first, dados.size()});
  }
  ViewerRoteirizado viewer(origens, recebidos.caminho());

  // The host's own clipboard on the same display.
  auto area = std::make_shared<session::AreaX11>(xvfb->nome());
  ASSERT_TRUE(area->disponivel());
  ClipboardDoHost clipboard_do_host({session::ModoClipboard::automatico, session::ModoClipboard::automatico, 3145728},
                                    [area] { return std::make_unique<session::ClipboardDaMaquina>(area); });
  ASSERT_TRUE(clipboard_do_host.verificar_local());

  auto clip = ClipboardOle::iniciar(apartamento_x11(xvfb->nome()), 20s);
  ASSERT_TRUE(clip) << clip.error().texto();
  auto liberado = std::make_shared<Liberado>();
  auto foi_liberado = liberado->p.get_future();
  const auto antes = area->sequencia();
  ASSERT_TRUE(clip->ofertar(ofertados, viewer.provedor(std::exchange(liberado, nullptr))));
  ASSERT_NE(area->esperar_sequencia_alem(antes, kPrazo), antes) << "the offer never took the clipboard";

  auto visto = clipboard_do_host.verificar_local();
  ASSERT_TRUE(visto) << visto.error().texto();
  EXPECT_FALSE(*visto) << "the host read its own virtual files back";
  EXPECT_FALSE(viewer.registro().obter(kGrupo, 0)) << "reading the clipboard asked for a file";

  auto servidos = std::async(std::launch::async, [&] { return viewer.servir(feitos.size()); });
  const auto lista = saida / "lista";
  auto st = xvfb->executar({"sh", "-c", "xclip -selection clipboard -t text/uri-list -o > \"$0\"", lista.string()});
  ASSERT_EQ(servidos.wait_for(kPrazo), std::future_status::ready);
  auto ordem = servidos.get();
  ASSERT_TRUE(ordem) << ordem.error();
  EXPECT_EQ(*ordem, (std::vector<std::uint32_t>{0, 1, 2}));
  ASSERT_TRUE(st) << st.error();
  ASSERT_EQ(*st, 0);

  std::string esperado;
  std::vector<fs::path> finais;
  for (std::uint32_t i = 0; i < feitos.size(); ++i) {
    auto estado = viewer.registro().obter(kGrupo, i)->estado();
    auto* completo = std::get_if<Completo>(&estado);
    ASSERT_TRUE(completo) << i;
    EXPECT_EQ(completo->caminho.filename(), feitos[i].first);
    EXPECT_EQ(ler_arquivo(completo->caminho), ler_arquivo(origens[i])) << i;
    esperado += session::uri_de_arquivo(completo->caminho) + "\r\n";
    finais.push_back(completo->caminho);
  }
  EXPECT_EQ(ler_arquivo(lista), esperado);
  EXPECT_EQ(viewer.pedidos_em_espera(), 0u);

  // The host publishes the arrived group: the clipboard holds ordinary files
  // and the data object is let go.
  ASSERT_TRUE(area->escrever_caminhos(finais));
  EXPECT_EQ(foi_liberado.wait_for(kPrazo), std::future_status::ready);
  st = xvfb->executar({"sh", "-c", "xclip -selection clipboard -t text/uri-list -o > \"$0\"", lista.string()});
  ASSERT_TRUE(st && *st == 0);
  EXPECT_EQ(ler_arquivo(lista), esperado);
}

TEST(ClipboardOleX11, UmArquivoQueNaoChegaRecusaAColagem) {
  auto xvfb = x11::teste::Xvfb::iniciar_com_tela("1280x720x24");
  ASSERT_TRUE(xvfb) << xvfb.error();
  PastaTemporaria recebidos, saida;
  ViewerRoteirizado viewer({}, recebidos.caminho());
  auto area = std::make_shared<session::AreaX11>(xvfb->nome());
  ASSERT_TRUE(area->disponivel());
  auto clip = ClipboardOle::iniciar(apartamento_x11(xvfb->nome()), 20s);
  ASSERT_TRUE(clip) << clip.error().texto();
  const auto antes = area->sequencia();
  ASSERT_TRUE(clip->ofertar({{"a.txt", 5}}, viewer.provedor(nullptr)));
  ASSERT_NE(area->esperar_sequencia_alem(antes, kPrazo), antes);

  // The request for the file cannot reach the viewer: the session fails it.
  auto falhar = std::async(std::launch::async, [&] {
    auto i = viewer.proximo_pedido();
    if (i) viewer.registro().obter(kGrupo, *i)->falhou("a sessão caiu antes de o arquivo chegar");
    return i;
  });
  const auto lista = saida / "lista";
  auto st = xvfb->executar({"sh", "-c", "xclip -selection clipboard -t text/uri-list -o > \"$0\"", lista.string()});
  ASSERT_EQ(falhar.wait_for(kPrazo), std::future_status::ready);
  auto pedido = falhar.get();
  ASSERT_TRUE(pedido) << pedido.error();
  EXPECT_EQ(*pedido, 0u);
  ASSERT_TRUE(st) << st.error();
  EXPECT_NE(*st, 0) << "xclip printed a list for a file that never came";
}

}  // namespace
}  // namespace qor::host

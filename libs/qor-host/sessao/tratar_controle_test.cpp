#include "qor-host/sessao/tratar_controle.hpp"

#include <fstream>
#include <sstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "qor-host/clipboard_ole/apartamento_falso.hpp"
#include "qor-host/clipboard_ole/iniciar_clipboard_ole.hpp"
#include "qor-host/resolucao/exibicao_falsa.hpp"
#include "qor-host/sessao/clipboard_de_arquivos_da_sessao.hpp"
#include "qor-host/testes/canal_de_controle_gravado.hpp"
#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-host/testes/pasta_temporaria.hpp"

namespace qor::host {
namespace {

using control::Controle;
using proto::Pedido;

class EnvioQueConta final : public transport::EnvioDeVideo {
 public:
  boost::asio::awaitable<std::expected<void, transport::ErroDeTransporte>> enviar_quadro(
      transport::BytesCompartilhados, bool, std::chrono::nanoseconds) override {
    co_return std::expected<void, transport::ErroDeTransporte>{};
  }
  std::size_t reenviar(std::uint32_t, std::span<const std::uint16_t> f) override { return pedidos.emplace_back(f.size()); }
  std::vector<std::size_t> pedidos;
};

struct Montagem {
  bool somente_visualizacao = false;
  bool com_entrada = true;
  std::uint32_t politica_sas = 3;
};

// One session's parts: the helper forms of the video source and of input,
// whose requests land on two channels the test reads.
struct Sessao {
  explicit Sessao(Montagem m = {}) {
    auto [vtx, vrx] = criar_canal_entre_threads<Pedido>();
    pedidos_de_video.emplace(std::move(vrx));
    auto [q_tx, q_rx] = criar_canal<QuadroDaCaptura>(io.get_executor(), {.mensagens = 4});
    auto [g_tx, g_rx] = criar_canal<proto::GeometriaDaTela>(io.get_executor(), {.mensagens = 4});
    auto [n_tx, n_rx] = criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = 2});
    auto [sg_tx, sg_rx] = criar_canal<proto::GeometriaDaTela>(io.get_executor(), {.mensagens = 4});
    auto [sn_tx, sn_rx] = criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = 2});
    video = FonteDeVideo::do_ajudante(io.get_executor(), std::move(vtx),
                                      VideoDoAjudante{.codec = proto::CodecKind::H264, .tela = {},
                                                      .quadros = std::move(q_rx), .geometrias = std::move(g_rx),
                                                      .nitidez = std::move(n_rx)},
                                      std::move(sg_tx), std::move(sn_tx));
    if (m.com_entrada) {
      auto [etx, erx] = criar_canal_entre_threads<Pedido>();
      pedidos_de_entrada.emplace(std::move(erx));
      entrada.emplace(*input::CanalDeEntrada::pelo_ajudante(std::move(etx), 1920, 1080, 0, 0));
      pedidos_de_entrada->tentar_receber();  // AbrirEntrada
    }
    {
      std::ofstream(politicas / "SoftwareSASGeneration") << m.politica_sas;
    }
    atencao.emplace(input::ConfigDeAtencaoSegura{.pasta_de_politicas = politicas.caminho(), .loginctl = "/bin/true"});
    parametros.somente_visualizacao = m.somente_visualizacao;
    parametros.bitrate_maximo = 4000;
    parametros.permitir_navegacao = true;
    auto [janela, lado] = criar_canais_da_janela(io.get_executor());
    eventos.emplace(std::move(janela.eventos));
    parametros.ligar_a_janela(std::move(lado));
  }

  std::expected<void, ErroDoHost> tratar(Controle c) {
    PartesDaSessao partes{parametros, canal,         video,       clipboard,         download,
                          primeira,   clip_arquivos, envio,       modo_original,     tela_atual,
                          exibicao,   *atencao,      entrada ? &*entrada : nullptr, recepcoes ? &*recepcoes : nullptr,
                          &saida};
    auto f = boost::asio::co_spawn(io, tratar_controle_do_viewer(std::move(c), partes), boost::asio::use_future);
    io.restart();
    io.run();
    return f.get();
  }
  static std::vector<Pedido> tirar(std::optional<Receptor<Pedido>>& rx) {
    std::vector<Pedido> r;
    if (rx)
      while (auto p = rx->tentar_receber()) r.push_back(std::move(*p));
    return r;
  }
  std::vector<session::AcaoAuditada> auditadas() {
    std::vector<session::AcaoAuditada> r;
    while (auto e = eventos->tentar_receber())
      if (auto* a = std::get_if<EventoDaSessao::Auditoria>(&e->v)) r.push_back(a->acao);
    return r;
  }

  boost::asio::io_context io;
  teste::PastaTemporaria politicas;
  ParametrosDaSessao parametros{.segredo = auth::FonteDoSegredo::sem_senha()};
  teste::CanalDeControleGravado canal;
  FonteDeVideo video;
  std::optional<Receptor<Pedido>> pedidos_de_video;
  std::optional<Receptor<Pedido>> pedidos_de_entrada;
  std::optional<Receptor<EventoDaSessao>> eventos;
  ClipboardDoHost clipboard{session::ClipboardConfig{}, [] { return std::unique_ptr<session::ClipboardLocal>(); }};
  DownloadDoHost download;
  bool primeira = false;
  ApartamentoFalso plataforma;
  std::pair<Remetente<PedidoDeConteudo>, Receptor<PedidoDeConteudo>> pedidos_de_conteudo =
      criar_canal_entre_threads<PedidoDeConteudo>();
  ClipboardDeArquivosDaSessao clip_arquivos =
      ClipboardDeArquivosDaSessao::novo(pedidos_de_conteudo.first,
                                        iniciar_clipboard_ole(plataforma.abrir(), std::chrono::seconds(20)));
  EnvioQueConta envio;
  std::optional<ModoDeVideo> modo_original;
  std::uint32_t tela_atual = 0;
  ExibicaoFalsa exibicao{std::nullopt, {}};
  std::optional<input::AtencaoSegura> atencao;
  std::optional<input::CanalDeEntrada> entrada;
  std::optional<ArquivosDoHost> recepcoes;
  std::ostringstream saida;
};

Controle aviso(std::string t) { return Controle{Controle::Aviso{std::move(t)}}; }
const std::string kSomenteVer = "esta sessão é apenas de visualização";
const std::string kPolitica =
    "o Windows bloqueou o Ctrl+Alt+Del remoto. Na máquina acessada, um administrador precisa habilitar a política: "
    "reg add \"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\" /v SoftwareSASGeneration /t "
    "REG_DWORD /d 3 /f";

TEST(TratarControleDoViewer, CadaVarianteFazOQueDeveERespondeNaOrdem) {
  const control::TransferId outro{77};
  struct Caso {
    std::string nome;
    Montagem montagem;
    Controle mensagem;
    std::vector<Controle> respostas;
    std::vector<Pedido> ao_video;
    std::vector<Pedido> a_entrada;
    std::vector<std::string> linhas;     // each must appear
    std::vector<std::string> ausentes{};  // none may appear
  };
  const proto::InputEvent mover{proto::InputEvent::MouseMove{10, 20}};
  std::vector<Caso> casos;
  casos.push_back({"nack de 300 pede 256", {}, Controle{Controle::Nack{9, std::vector<std::uint16_t>(300, 1)}}, {}, {}, {},
                   {"DEBUG qor_host::sessao: reenvio pedido pelo viewer frame_id=9 pedidos=256 reenviados=256"}});
  casos.push_back({"qualidade acima do teto", {}, Controle{Controle::Qualidade{8000}}, {}, {Pedido{Pedido::MaxBitrate{4000}}}, {},
                   {"INFO qor_host::sessao: pedido de qualidade limitado pelo teto do host pedido=8000 teto=4000"}});
  casos.push_back({"qualidade abaixo do teto", {}, Controle{Controle::Qualidade{3000}}, {}, {Pedido{Pedido::MaxBitrate{3000}}}, {},
                   {}, {"pedido de qualidade limitado"}});
  casos.push_back({"keyframe", {}, Controle{Controle::PedirKeyframe{}}, {}, {Pedido{Pedido::PedirKeyframe{}}}, {}, {}});
  casos.push_back({"teto de quadros", {}, Controle{Controle::TetoDeQuadros{24}}, {}, {Pedido{Pedido::MaxFps{24}}}, {},
                   {"INFO qor_host::sessao: teto de quadros pedido pelo viewer fps=24"}});
  casos.push_back({"selecionar tela", {}, Controle{Controle::SelecionarTela{2}}, {}, {Pedido{Pedido::TrocarTela{2}}}, {}, {}});
  casos.push_back({"redimensionou", {}, Controle{Controle::Redimensionou{800, 600}}, {}, {},
                   {Pedido{Pedido::TamanhoDoViewer{800, 600}}}, {}});
  casos.push_back({"entrada", {}, Controle{Controle::Entrada{mover}}, {}, {}, {Pedido{Pedido::Injetar{mover}}},
                   {"DEBUG qor_host::sessao: entrada recebida do viewer variante=\"mouse-move\""}});
  casos.push_back({"entrada sem caminho de entrada", {.com_entrada = false}, Controle{Controle::Entrada{mover}}, {}, {}, {}, {},
                   {"entrada recebida"}});
  casos.push_back({"resolução sem modo salvo", {}, Controle{Controle::AjustarResolucao{0, 1080}}, {}, {}, {},
                   {"INFO qor_host::sessao: não foi possível ajustar a resolução; seguindo com a atual largura=0 altura=1080"}});
  casos.push_back({"ctrl+alt+del só visualização", {.somente_visualizacao = true}, Controle{Controle::CtrlAltDel{}},
                   {aviso(kSomenteVer)}, {}, {}, {"WARN qor_host::sessao: Ctrl+Alt+Del recusado: sessão é somente visualização"}});
  casos.push_back({"bloqueio só visualização", {.somente_visualizacao = true}, Controle{Controle::BloquearTela{}},
                   {aviso(kSomenteVer)}, {}, {}, {"WARN qor_host::sessao: bloqueio de tela recusado"}});
  casos.push_back({"resolução só visualização", {.somente_visualizacao = true}, Controle{Controle::AjustarResolucao{800, 600}},
                   {aviso(kSomenteVer)}, {}, {},
                   {"WARN qor_host::sessao: ajuste de resolução recusado: sessão é somente visualização"}});
  casos.push_back({"ctrl+alt+del sem entrada", {.com_entrada = false}, Controle{Controle::CtrlAltDel{}}, {aviso(kPolitica)}, {}, {},
                   {"INFO qor_host::sessao: Ctrl+Alt+Del (SAS) solicitado pelo viewer disparou=false"}});
  casos.push_back({"ctrl+alt+del política proíbe", {.politica_sas = 0}, Controle{Controle::CtrlAltDel{}}, {aviso(kPolitica)}, {}, {},
                   {"disparou=false"}});
  casos.push_back({"ctrl+alt+del ao ajudante", {}, Controle{Controle::CtrlAltDel{}}, {}, {}, {Pedido{Pedido::CtrlAltDel{}}},
                   {"disparou=true"}});
  casos.push_back({"bloqueio", {}, Controle{Controle::BloquearTela{}}, {}, {}, {},
                   {"INFO qor_host::sessao: bloqueio da tela do host solicitado pelo viewer ok=true"}});
  casos.push_back({"oferta sem pasta de downloads", {},
                   Controle{Controle::Arquivo{control::Mensagem{control::Mensagem::Oferta{outro, "a.txt", 3, {}, {}}}}},
                   {Controle{Controle::Arquivo{control::Mensagem{
                        control::Mensagem::Recusa{outro, control::MotivoRecusa{control::MotivoRecusa::Rejeitada{}}}}}},
                    aviso("transferência de arquivos desligada neste host (falta --dir-downloads)")},
                   {}, {}, {}});
  casos.push_back({"cancelamento de outro id vai às recepções", {},
                   Controle{Controle::Arquivo{control::Mensagem{control::Mensagem::Cancelamento{outro, "x"}}}},
                   {Controle{Controle::Arquivo{control::Mensagem{
                        control::Mensagem::Recusa{outro, control::MotivoRecusa{control::MotivoRecusa::Rejeitada{}}}}}},
                    aviso("transferência de arquivos desligada neste host (falta --dir-downloads)")},
                   {}, {}, {}});
  casos.push_back({"listagem desligada", {}, Controle{Controle::ListarDiretorio{"/x"}}, {}, {}, {}, {}});
  casos.push_back({"variante do host", {}, aviso("oi"), {}, {}, {},
                   {"WARN qor_host::sessao: variante host → viewer escapou da checagem de direção outra="}});

  for (auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    teste::LinhasDeLog log("debug");
    Sessao s(caso.montagem);
    ASSERT_TRUE(s.politicas.criada());
    if (caso.nome == "listagem desligada") {
      s.parametros.permitir_navegacao = false;
      caso.respostas = {Controle{Controle::ErroFs{"/x", "navegação de arquivos desligada neste host"}}};
    }
    auto r = s.tratar(caso.mensagem);
    ASSERT_TRUE(r.has_value()) << r.error().texto();
    EXPECT_EQ(s.canal.enviadas, caso.respostas);
    EXPECT_EQ(Sessao::tirar(s.pedidos_de_video), caso.ao_video);
    EXPECT_EQ(Sessao::tirar(s.pedidos_de_entrada), caso.a_entrada);
    for (auto& l : caso.linhas) EXPECT_EQ(log.com(l).size(), 1u) << l;
    for (auto& l : caso.ausentes) EXPECT_TRUE(log.com(l).empty()) << l;
  }
}

TEST(TratarControleDoViewer, SoAPrimeiraEntradaAuditaControlou) {
  Sessao s;
  const proto::InputEvent clique{proto::InputEvent::MouseButton{proto::MouseButton::Left, true}};
  ASSERT_TRUE(s.tratar(Controle{Controle::Entrada{clique}}).has_value());
  ASSERT_TRUE(s.tratar(Controle{Controle::Entrada{clique}}).has_value());
  EXPECT_EQ(s.auditadas(), (std::vector<session::AcaoAuditada>{{session::AcaoAuditada::Controlou{}}}));
  EXPECT_TRUE(s.primeira);
}

TEST(TratarControleDoViewer, TeclasQueProduzemTextoNaoVaoAoLog) {
  teste::LinhasDeLog log("debug");
  Sessao s;
  ASSERT_TRUE(s.tratar(Controle{Controle::Entrada{{proto::InputEvent::Key{proto::Key::KeyA, true}}}}).has_value());
  ASSERT_TRUE(s.tratar(Controle{Controle::Entrada{{proto::InputEvent::Key{proto::Key::F5, true}}}}).has_value());
  const auto texto = log.com("tecla de texto recebida do viewer (não registrada)");
  ASSERT_EQ(texto.size(), 1u);
  EXPECT_EQ(texto[0].find("KeyA"), std::string::npos) << texto[0];
  EXPECT_EQ(log.com("tecla recebida do viewer key=\"F5\" pressed=true").size(), 1u);
}

TEST(TratarControleDoViewer, EntradaMortaEncerraASessao) {
  teste::LinhasDeLog log;
  Sessao s;
  s.pedidos_de_entrada.reset();  // the helper link is gone
  auto r = s.tratar(Controle{Controle::Entrada{{proto::InputEvent::MouseMove{1, 1}}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().eh<ErroDoHost::EncerradaPeloOutroLado>());
  EXPECT_EQ(log.com("ERROR qor_host::sessao: a thread de entrada morreu; encerrando a sessão").size(), 1u);
}

TEST(TratarControleDoViewer, ChatEscapaCaracteresDeControle) {
  Sessao s;
  ASSERT_TRUE(s.tratar(Controle{Controle::Chat{"oi\x1b[2Jfim"}}).has_value());
  EXPECT_EQ(s.saida.str(), "[viewer] oi\\u{1b}[2Jfim\n");
  bool chegou = false;
  while (auto e = s.eventos->tentar_receber())
    if (auto* c = std::get_if<EventoDaSessao::Chat>(&e->v)) chegou = c->texto == "oi\x1b[2Jfim";
  EXPECT_TRUE(chegou);
}

// The viewer's Ctrl+C of a file, from its offer to a paste on this machine:
// only what the policy lets in reaches the clipboard, the paste asks the
// viewer for the file, and the marked transfer's reports hand it over.
TEST(TratarControleDoViewer, UmCtrlCDeArquivosViraArquivoVirtualQueARecepcaoMarcadaCompleta) {
  teste::LinhasDeLog log;
  Sessao s({.com_entrada = false});
  teste::PastaTemporaria recebidos, origem;
  s.recepcoes.emplace(ArquivosDoHost::novo(recebidos.caminho()));
  const std::vector<control::ArquivoOfertado> arquivos{{"a.txt", 3}};

  ASSERT_TRUE(s.tratar(Controle{Controle::ClipboardArquivosOferta{4, arquivos}}));
  s.parametros.config_clipboard.viewer_para_host = session::ModoClipboard::manual;
  ASSERT_TRUE(s.tratar(Controle{Controle::ClipboardArquivosOferta{5, arquivos}}));
  ASSERT_TRUE(s.plataforma.esperar_anuncio(1, std::chrono::seconds(20)));
  EXPECT_EQ(s.plataforma.anunciados(), 1u) << "a política desligada não deixou passar o grupo 4";
  s.plataforma.pedir_colagem();
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  ASSERT_EQ(s.pedidos_de_conteudo.second.receber_bloqueando_ate(prazo), (PedidoDeConteudo{5, 0}));

  std::ofstream(origem / "a.txt") << "abc";
  auto remetente = files::Remetente::de_arquivo(files::TransferId{1}, origem / "a.txt");
  ASSERT_TRUE(remetente) << remetente.error().texto();
  remetente->definir_marca(files::MarcaClipboard{5, 1, 0});
  ASSERT_TRUE(s.tratar(Controle{Controle::Arquivo{remetente->oferta()}}));
  ASSERT_FALSE(s.canal.enviadas.empty());
  auto* aceite = std::get_if<Controle::Arquivo>(&s.canal.enviadas.back().v);
  ASSERT_TRUE(aceite);
  ASSERT_TRUE(remetente->ao_receber(aceite->mensagem));
  while (auto m = remetente->proxima()) {
    const bool fim = std::holds_alternative<files::Mensagem::Fim>(m->v);
    ASSERT_TRUE(s.tratar(Controle{Controle::Arquivo{std::move(*m)}}));
    if (fim) break;
  }
  auto colagem = s.plataforma.esperar_colagem(std::chrono::seconds(20));
  ASSERT_TRUE(colagem);
  ASSERT_TRUE(*colagem) << colagem->error();
  ASSERT_EQ((*colagem)->size(), 1u);
  EXPECT_EQ((*colagem)->front().filename(), "a.txt");
}

TEST(TratarControleDoViewer, RespostaQueNaoSaiEncerraOTratamento) {
  Sessao s({.com_entrada = false});
  s.canal.falhar_a_partir_de = 0;
  auto r = s.tratar(Controle{Controle::Arquivo{control::Mensagem{control::Mensagem::Oferta{{5}, "a", 1, {}, {}}}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().eh<ErroDoHost::Transporte>());
  EXPECT_EQ(s.canal.tentativas, 1u);  // the second reply was never tried
}

}  // namespace
}  // namespace qor::host

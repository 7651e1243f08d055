// Starting a hosted session, read from the parameters the session task is
// given, and the task handle its owner keeps.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/hospedagem/hospedar_sessao.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/auxiliares.hpp"
#include "qor-app/testes/captura_de_log.hpp"
#include "qor-app/testes/sessao_roteirizada.hpp"
#include "qor-app/testes/sinalizacao_roteirizada.hpp"

namespace qor::app {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testes::AmbienteTemporario;

constexpr proto::TransportKind kQuic = proto::TransportKind::Quic;
constexpr proto::TransportKind kWebrtc = proto::TransportKind::Webrtc;

template <class F>
bool rodar_ate(asio::io_context& io, F condicao) {
  for (int i = 0; i < 100000 && !condicao(); ++i) {
    io.restart();
    if (io.poll() == 0 && !condicao()) io.run_one_for(10ms);
  }
  return condicao();
}

proto::SegredoPake segredo_de(std::uint8_t b) {
  std::array<std::uint8_t, 32> bytes{};
  bytes.fill(b);
  return proto::SegredoPake(std::span<const std::uint8_t, 32>(bytes));
}

// One hosting process: its settings, credential and trail, a scripted
// signalling handle and scripted sessions.
struct Anfitriao {
  asio::io_context io;
  testes::Roteiro roteiro{io.get_executor()};
  testes::SinalizacaoRoteirizada sinal;
  AjustesCompartilhados ajustes{AjustesDoHost{}};
  CredencialDoHost credencial{CredencialCarregada{segredo_de(7), proto::OrigemDaCredencial::Senha}};
  std::shared_ptr<host::TrilhaCompartilhada> trilha =
      std::make_shared<host::TrilhaCompartilhada>(session::TrilhaAuditoria::em_memoria(10));
  std::function<std::expected<proto::GeometriaDaTela, host::ErroDoHost>()> geometria = [] {
    return proto::GeometriaDaTela{1280, 720, 0, 0, "tela"};
  };
  std::chrono::system_clock::time_point agora = std::chrono::system_clock::from_time_t(1700000000);

  explicit Anfitriao(proto::ServerMessage::Welcome w = welcome()) : sinal(testes::SinalizacaoRoteirizada::criar(io.get_executor(), w)) {}

  static proto::ServerMessage::Welcome welcome() {
    proto::ServerMessage::Welcome w;
    w.assigned_id = testes::id(555666777);
    w.rendezvous = proto::EnderecoSocket{*proto::EnderecoIp::from_str("127.0.0.1"), 9001};
    return w;
  }

  MeiosDaHospedagem meios() {
    return {io.get_executor(), roteiro.iniciar(), geometria, [this] { return agora; }};
  }

  std::expected<SessaoHospedada, std::string> hospedar(std::vector<proto::TransportKind> transportes = {kQuic, kWebrtc},
                                                        std::optional<proto::Politicas> politicas = std::nullopt,
                                                        Aprovacao aprovacao = Aprovacao::Ninguem,
                                                        std::optional<Remetente<host::EventoDaSessao>> eventos = {}) {
    std::vector<proto::CodecKind> codecs{proto::CodecKind::H264};
    PedidoAceito p{transportes, codecs, 42, std::move(eventos), testes::id(123456789), politicas, aprovacao};
    return hospedar_sessao(meios(), std::move(p), sinal.sinalizacao, ajustes, credencial, trilha);
  }

  host::ParametrosDaSessao& parametros() { return roteiro.ultima().parametros; }

  // The answers sent to the server, in order.
  std::vector<bool> respostas() {
    std::vector<bool> r;
    for (auto& m : sinal.enviados())
      if (auto* resp = std::get_if<proto::ClientMessage::Respond>(&m.v)) {
        EXPECT_EQ(resp->session.valor, 42u);
        r.push_back(resp->accepted);
      }
    return r;
  }
};

TEST(HospedarSessao, PoliticasEstreitamOsAjustes) {
  AmbienteTemporario amb;
  Anfitriao a;
  auto ajustes = AjustesDoHost{};
  ajustes.aceitar_arquivos = true;
  ajustes.permitir_navegacao = true;
  a.ajustes.substituir(ajustes);

  ASSERT_TRUE(a.hospedar({kQuic}, proto::Politicas{.exigir_aprovacao = true}));
  EXPECT_TRUE(a.parametros().dir_downloads);
  EXPECT_TRUE(a.parametros().permitir_navegacao);
  EXPECT_TRUE(a.parametros().compartilhar_audio);
  EXPECT_FALSE(a.parametros().somente_visualizacao);

  ASSERT_TRUE(a.hospedar({kQuic}, proto::Politicas{.somente_visualizacao = true, .proibir_arquivos = true,
                                                   .proibir_clipboard = true, .proibir_audio = true}));
  auto& p = a.parametros();
  EXPECT_FALSE(p.dir_downloads);
  EXPECT_FALSE(p.permitir_navegacao);
  EXPECT_TRUE(p.somente_visualizacao);
  EXPECT_FALSE(p.compartilhar_audio);
  EXPECT_EQ(p.config_clipboard, (session::ClipboardConfig{session::ModoClipboard::desligado,
                                                          session::ModoClipboard::desligado, 3145728}));
}

TEST(HospedarSessao, PresetOciosoEQuic) {
  AmbienteTemporario amb;
  struct Caso {
    host::PresetDeQualidade preset;
    std::uint32_t ocioso_minutos;
    std::uint32_t fps, kbps, teto;
    std::optional<std::chrono::seconds> limite;
  };
  for (auto c : {Caso{host::PresetDeQualidade::Velocidade, 0, 30, 1000, 1500, std::nullopt},
                 Caso{host::PresetDeQualidade::Balanceado, 15, 60, 2000, 5000, 900s},
                 Caso{host::PresetDeQualidade::Qualidade, 1, 60, 4000, 8000, 60s}}) {
    SCOPED_TRACE(c.fps + c.kbps);
    Anfitriao a;
    AjustesDoHost aj;
    aj.qualidade = c.preset;
    aj.ocioso_minutos = c.ocioso_minutos;
    a.ajustes.substituir(aj);
    ASSERT_TRUE(a.hospedar());
    auto& p = a.parametros();
    EXPECT_EQ(p.fps, c.fps);
    EXPECT_EQ(p.bitrate, c.kbps);
    EXPECT_EQ(p.bitrate_maximo, c.teto);
    EXPECT_EQ(p.limite_de_inatividade, c.limite);
    EXPECT_EQ(p.config_clipboard, (session::ClipboardConfig{session::ModoClipboard::automatico,
                                                            session::ModoClipboard::automatico, 3145728}));
    EXPECT_EQ(p.codecs, std::vector<proto::CodecKind>{proto::CodecKind::H264});
    EXPECT_EQ(p.meu_id, testes::id(555666777));
    EXPECT_EQ(p.viewer, testes::id(123456789));
    EXPECT_EQ(p.id_da_sessao, 42u);
  }

  struct CasoQuic {
    bool v4, v6;
    std::vector<proto::TransportKind> transportes;
    bool usar_quic;
  };
  for (const auto& c : {CasoQuic{true, false, {kWebrtc}, false}, CasoQuic{false, false, {kQuic, kWebrtc}, false},
                        CasoQuic{true, false, {kQuic, kWebrtc}, true}, CasoQuic{false, true, {kQuic}, true}}) {
    auto w = Anfitriao::welcome();
    if (!c.v4) w.rendezvous.reset();
    if (c.v6) w.rendezvous_v6 = proto::EnderecoSocket{*proto::EnderecoIp::from_str("::1"), 9001};
    testes::CapturaDeLog log;
    Anfitriao a(w);
    ASSERT_TRUE(a.hospedar(c.transportes));
    EXPECT_EQ(a.parametros().tentar_quic, c.usar_quic);
    EXPECT_EQ(log.contar(std::string("INFO qorbridge: transporte negociado (app) usar_quic=") +
                         (c.usar_quic ? "true" : "false")),
              1u);
  }
}

TEST(HospedarSessao, Gravacao) {
  AmbienteTemporario amb;
  auto videos = amb.raiz() / "casa" / "Videos" / "qorbridge";
  {
    // QOR_GRAVAR wins over the switch and creates nothing.
    Anfitriao a;
    ::setenv("QOR_GRAVAR", (amb.raiz() / "x" / "saida.264").c_str(), 1);
    ASSERT_TRUE(a.hospedar());
    EXPECT_EQ(a.parametros().gravar, amb.raiz() / "x" / "saida.264");
    EXPECT_FALSE(fs::exists(amb.raiz() / "x"));
    EXPECT_FALSE(fs::exists(videos));
    ::setenv("QOR_GRAVAR", "", 1);
    ASSERT_TRUE(a.hospedar());
    EXPECT_EQ(a.parametros().gravar, fs::path());
    ::setenv("QOR_GRAVAR", "\xff\xfe", 1);  // not text: unset
    ASSERT_TRUE(a.hospedar());
    EXPECT_FALSE(a.parametros().gravar);
    ::unsetenv("QOR_GRAVAR");
  }
  {
    Anfitriao a;
    AjustesDoHost aj;
    aj.gravar = true;
    a.ajustes.substituir(aj);
    ASSERT_TRUE(a.hospedar());
    EXPECT_EQ(a.parametros().gravar, videos / "sessao-20231114-221320-123456789.ivf");
    EXPECT_TRUE(fs::is_directory(videos));
    EXPECT_EQ(pasta_de_gravacoes(), videos);
  }
}

TEST(HospedarSessao, LimpezaDeGravacoesAntigas) {
  AmbienteTemporario amb;
  auto pasta = amb.raiz() / "gravacoes";
  auto agora = fs::file_time_type::clock::now();
  struct Arquivo {
    const char* nome;
    std::chrono::hours idade;
    bool fica;
  };
  const Arquivo arquivos[] = {{"sessao-a.ivf", 31 * 24h, false}, {"sessao-b.h264", 29 * 24h, true},
                              {"sessao-c.mp4", 60 * 24h, true},  {"outro.ivf", 60 * 24h, true},
                              {"sessao-d.IVF", 60 * 24h, true},  {"sessao-e.264", -24h, true}};
  for (const auto& f : arquivos) {
    AmbienteTemporario::escrever(pasta / f.nome, "x");
    fs::last_write_time(pasta / f.nome, agora - f.idade);
  }
  fs::create_directories(pasta / "sessao-pasta.ivf");
  fs::last_write_time(pasta / "sessao-pasta.ivf", agora - 60 * 24h);

  testes::CapturaDeLog log;
  apagar_gravacoes_antigas(pasta);
  for (const auto& f : arquivos) EXPECT_EQ(fs::exists(pasta / f.nome), f.fica) << f.nome;
  EXPECT_TRUE(fs::exists(pasta / "sessao-pasta.ivf"));
  EXPECT_EQ(log.contar("INFO qorbridge: gravações antigas removidas apagadas=1 dias=30"), 1u);

  apagar_gravacoes_antigas(pasta);
  apagar_gravacoes_antigas(amb.raiz() / "nao-existe");
  EXPECT_EQ(log.contar("gravações antigas removidas"), 1u);
}

TEST(HospedarSessao, SegredoDaCredencialOuSemSenhaSoComAprovacao) {
  AmbienteTemporario amb;
  for (auto origem : {proto::OrigemDaCredencial::Senha, proto::OrigemDaCredencial::Organizacao}) {
    Anfitriao a;
    a.credencial.substituir(CredencialCarregada{segredo_de(9), origem});
    ASSERT_TRUE(a.hospedar());
    auto* s = std::get_if<auth::FonteDoSegredo::Segredo>(&a.parametros().segredo.v);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->segredo.bytes()[31], 9);
    EXPECT_EQ(a.respostas(), std::vector<bool>{true});
  }

  Anfitriao a;
  a.credencial.substituir(std::nullopt);
  auto recusada = a.hospedar();
  ASSERT_FALSE(recusada);
  EXPECT_EQ(recusada.error(), kErroSemSenhaSemPessoa);
  EXPECT_TRUE(a.roteiro.iniciadas.empty());
  EXPECT_EQ(a.respostas(), std::vector<bool>{false});

  ASSERT_TRUE(a.hospedar({kQuic}, std::nullopt, Aprovacao::PelaPessoa));
  EXPECT_TRUE(std::holds_alternative<auth::FonteDoSegredo::SemSenha>(a.parametros().segredo.v));
  EXPECT_EQ(a.respostas(), std::vector<bool>{true});
}

TEST(HospedarSessao, TelaQueFalhaRecusaSemComecarNada) {
  AmbienteTemporario amb;
  Anfitriao a;
  AjustesDoHost aj;
  aj.gravar = true;
  a.ajustes.substituir(aj);
  a.geometria = [] {
    return std::expected<proto::GeometriaDaTela, host::ErroDoHost>(
        std::unexpected(host::ErroDoHost{host::ErroDoHost::ResolucaoImpar{1279, 720}}));
  };
  auto r = a.hospedar();
  ASSERT_FALSE(r);
  const host::ErroDoHost impar{host::ErroDoHost::ResolucaoImpar{1279, 720}};
  EXPECT_EQ(r.error(), "não foi possível compartilhar a tela: " + impar.texto());
  EXPECT_EQ(a.respostas(), std::vector<bool>{false});
  EXPECT_TRUE(a.roteiro.iniciadas.empty());
  EXPECT_FALSE(fs::exists(amb.raiz() / "casa" / "Videos"));
}

TEST(HospedarSessao, JanelaRecebeSuasFilasEOAgenteNao) {
  AmbienteTemporario amb;
  Anfitriao a;
  auto agente = a.hospedar();
  ASSERT_TRUE(agente);
  EXPECT_FALSE(agente->chat);
  EXPECT_FALSE(agente->arquivos);
  EXPECT_FALSE(a.parametros().eventos);
  EXPECT_FALSE(a.parametros().pedidos_da_janela.chat);
  EXPECT_FALSE(a.parametros().pedidos_da_janela.transferencias);

  auto [ev_tx, ev_rx] = criar_canal<host::EventoDaSessao>(a.io.get_executor());
  auto janela = a.hospedar({kQuic}, std::nullopt, Aprovacao::Ninguem, std::move(ev_tx));
  ASSERT_TRUE(janela);
  ASSERT_TRUE(janela->chat);
  ASSERT_TRUE(janela->arquivos);
  auto& p = a.parametros();
  ASSERT_TRUE(p.eventos);
  ASSERT_TRUE(p.pedidos_da_janela.chat);
  ASSERT_TRUE(p.pedidos_da_janela.transferencias);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(janela->chat->tentar_enviar("oi"), ResultadoDoEnvio::Enviado);
  EXPECT_EQ(janela->chat->tentar_enviar("demais"), ResultadoDoEnvio::Cheio);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(janela->arquivos->tentar_enviar({host::ComandoDeTransferencia::Enviar{"/tmp/a"}}),
              ResultadoDoEnvio::Enviado);
  EXPECT_EQ(janela->arquivos->tentar_enviar({host::ComandoDeTransferencia::Enviar{"/tmp/a"}}),
            ResultadoDoEnvio::Cheio);

  // The relay sender reaches the session; the session's end reaches its owner.
  ASSERT_EQ(janela->relay.tentar_enviar(proto::RelayPayload{proto::RelayPayload::Offer{"v=0"}}),
            ResultadoDoEnvio::Enviado);
  EXPECT_EQ(a.roteiro.ultima().relay.na_fila(), 1u);
  int avisos = 0;
  janela->tarefa.avisar([&] { ++avisos; });
  a.roteiro.ultima().terminar();
  ASSERT_TRUE(rodar_ate(a.io, [&] { return avisos == 1; }));
  auto fim = janela->tarefa.tomar_fim();
  ASSERT_TRUE(fim);
  EXPECT_TRUE(std::holds_alternative<FimDaSessao::Normal>(fim->v));
}

asio::awaitable<ResultadoDaSessao> corpo_que_lanca() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  throw std::runtime_error("estourou");
}

TEST(TarefaDaSessao, OFimChegaUmaVezEOAbortoNaoRelataNada) {
  asio::io_context io;
  testes::Roteiro roteiro(io.get_executor());
  auto iniciar = [&] {
    auto [tx, rx] = criar_canal<proto::RelayPayload>(io.get_executor());
    return TarefaDaSessao::iniciar(io.get_executor(), roteiro.iniciar()(host::ParametrosDaSessao{.segredo = auth::FonteDoSegredo::sem_senha()},
                                                                        transport::Sinalizacao({}, {}), std::move(rx)));
  };

  // An error end, the wake-up handed before it.
  auto t1 = iniciar();
  int avisos1 = 0;
  t1.avisar([&] { ++avisos1; });
  EXPECT_FALSE(t1.terminou());
  EXPECT_FALSE(t1.tomar_fim());
  roteiro.ultima().terminar(std::unexpected(host::ErroDoHost{host::ErroDoHost::EncerradaPeloOutroLado{}}));
  ASSERT_TRUE(rodar_ate(io, [&] { return t1.terminou(); }));
  EXPECT_EQ(avisos1, 1);
  auto f1 = t1.tomar_fim();
  ASSERT_TRUE(f1);
  ASSERT_TRUE(std::holds_alternative<host::ErroDoHost>(f1->v));
  const auto& erro1 = std::get<host::ErroDoHost>(f1->v);
  EXPECT_TRUE(erro1.eh<host::ErroDoHost::EncerradaPeloOutroLado>());
  EXPECT_FALSE(t1.tomar_fim());

  // An exception, the wake-up handed after the end: it fires at once.
  auto t2 = iniciar();
  roteiro.ultima().quebrar();
  ASSERT_TRUE(rodar_ate(io, [&] { return t2.terminou(); }));
  int avisos2 = 0;
  t2.avisar([&] { ++avisos2; });
  EXPECT_EQ(avisos2, 1);
  auto f2 = t2.tomar_fim();
  ASSERT_TRUE(f2);
  ASSERT_TRUE(std::holds_alternative<FimDaSessao::Panico>(f2->v));
  EXPECT_EQ(std::get<FimDaSessao::Panico>(f2->v).texto, "o roteiro mandou quebrar");
  t2.avisar([&] { ++avisos2; });  // taken: no second wake-up
  EXPECT_EQ(avisos2, 1);

  auto t3 = TarefaDaSessao::iniciar(io.get_executor(), corpo_que_lanca());
  ASSERT_TRUE(rodar_ate(io, [&] { return t3.terminou(); }));
  EXPECT_EQ(std::get<FimDaSessao::Panico>(t3.tomar_fim()->v).texto, "estourou");

  // Aborted: the body stops, nothing is reported.
  auto t4 = iniciar();
  int avisos4 = 0;
  t4.avisar([&] { ++avisos4; });
  t4.abortar();
  io.restart();
  io.poll();
  roteiro.ultima().terminar();
  io.restart();
  io.poll();
  EXPECT_EQ(avisos4, 0);
  EXPECT_FALSE(t4.terminou());
  EXPECT_FALSE(t4.tomar_fim());
  // The aborted body has let go of its end channel.
  EXPECT_FALSE(roteiro.ultima().fim.receptor_vivo());
}

}  // namespace
}  // namespace qor::app

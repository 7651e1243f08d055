#include "qor-viewer/conexao/conexao.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qor-base/testes/exigir.hpp"
#include "qor-proto/server_message.hpp"
#include "qor-signal/servidor_de_sinalizacao.hpp"
#include "qor-signal/testes/processo_do_servidor.hpp"
#include "qor-transport/testes/servidor_ws_de_teste.hpp"
#include "qor-viewer/sessao/reconectar_por_ice.hpp"
#include "qor-viewer/testes/host_roteirizado.hpp"
#include "qor-viewer/testes/laco.hpp"
#include "qor-viewer/testes/log_em_canal.hpp"

namespace qor::viewer {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using signal::testes::ProcessoDoServidor;
using teste::HostRoteirizado;
using teste::kIdDoHost;
using teste::Resposta;

constexpr std::string_view kFiltro = "warn,qor_viewer=debug";
constexpr auto kEsperaDoHost = 30s;

PedidoDeConexao pedido_para(const std::string& url, std::string_view senha) {
  PedidoDeConexao p;
  p.url = url;
  p.senha = proto::SessionPassword::from_user_input(senha);
  p.host = kIdDoHost;
  p.espera = 30s;
  return p;
}

// Both ends on this machine: loopback QUIC candidates count and ICE gathers
// on loopback only.
AjustesDaConexao no_loopback() {
  AjustesDaConexao a;
  a.quic.aceitar_loopback = true;
  a.enderecos_locais = {"127.0.0.1"};
  return a;
}

std::string url_do_processo(const ProcessoDoServidor& s) { return s.campo("escutando "); }

// The server in this process without its UDP services: its welcome names no
// rendezvous.
struct ServidorSemRendezvous {
  explicit ServidorSemRendezvous(net::io_context& io) {
    signal::ConfigDoServidor c;
    c.endereco = *proto::EnderecoSocket::from_str("127.0.0.1:0");
    auto s = signal::ServidorDeSinalizacao::iniciar(io, c);
    EXPECT_TRUE(s) << (s ? "" : s.error().texto());
    if (s) servidor = std::move(*s);
  }
  std::string url() const { return "ws://" + servidor->endereco().para_texto(); }
  std::unique_ptr<signal::ServidorDeSinalizacao> servidor;
};

// The scripted host registered, then the viewer's set-up against it.
net::awaitable<std::expected<ConexaoEstabelecida, ErroDoViewer>> conectar_com(HostRoteirizado& host,
                                                                            const teste::RoteiroDoHost& roteiro,
                                                                            const PedidoDeConexao& pedido) {
  auto ex = co_await net::this_coro::executor;
  bool registrado = co_await host.iniciar(ex, roteiro);
  if (!registrado) co_return std::unexpected(ErroDoViewer(erro_do_viewer::Outro{"o host roteirizado não se registrou"}));
  auto ajustes = no_loopback();
  co_return co_await conectar_ao_host(pedido, ajustes);
}

// One message through the session's channel and back from the host's echo.
net::awaitable<bool> ida_e_volta(transport::CanalDeControle& canal, std::vector<std::uint8_t> mensagem) {
  auto copia = mensagem;
  auto enviado = co_await canal.enviar(std::move(copia));
  if (!enviado) co_return false;
  auto volta = co_await canal.receber();
  co_return volta && *volta == mensagem;
}

TEST(EstabelecerConexao, PorQuicComASenhaCertaLigadaAosCertificadosQueOHostViu) {
  ProcessoDoServidor servidor;
  ASSERT_FALSE(servidor.linha.empty());
  teste::Laco laco;
  teste::LogEmCanal log(laco.executor(), kFiltro);
  laco.executar([&]() -> net::awaitable<void> {
    HostRoteirizado host;
    const teste::RoteiroDoHost roteiro{url_do_processo(servidor), "cavalo-bateria"};
    auto pedido = pedido_para(url_do_processo(servidor), "cavalo-bateria");
    auto c = co_await conectar_com(host, roteiro, pedido);
    QOR_CO_EXIGIR(c.has_value());
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<transport::SessaoQuic>>(c->transporte));
    EXPECT_TRUE(c->reenvios.has_value());
    EXPECT_EQ(c->host, kIdDoHost);
    auto vinculos = host.vinculos();
    QOR_CO_EXIGIR(vinculos.size() == 1u);
    EXPECT_FALSE(c->fp_host.empty());
    EXPECT_NE(c->fp_host, c->fp_viewer);
    EXPECT_EQ(c->fp_host, vinculos[0].fp_host);
    EXPECT_EQ(c->fp_viewer, vinculos[0].fp_viewer);
    std::vector<std::uint8_t> mensagem{1, 2, 3, 4};
    bool voltou = co_await ida_e_volta(*c->canal, std::move(mensagem));
    EXPECT_TRUE(voltou);
  });
  for (auto linha : {"registrado; pedindo conexão", "anunciando o que este viewer decodifica",
                     "host aceitou; negociando canal direto", "rendezvous advertido; estabelecendo por QUIC",
                     "autenticado; sessão QUIC estabelecida"})
    EXPECT_EQ(log.com(linha), 1u) << linha;
  EXPECT_EQ(log.com("host=\"987 654 321\""), 1u);
}

TEST(EstabelecerConexao, SenhaErradaPorQuicTerminaSemCairParaOWebRtc) {
  ProcessoDoServidor servidor;
  ASSERT_FALSE(servidor.linha.empty());
  teste::Laco laco;
  teste::LogEmCanal log(laco.executor(), kFiltro);
  laco.executar([&]() -> net::awaitable<void> {
    HostRoteirizado host;
    const teste::RoteiroDoHost roteiro{url_do_processo(servidor), "a-do-host"};
    auto pedido = pedido_para(url_do_processo(servidor), "outra");
    auto c = co_await conectar_com(host, roteiro, pedido);
    QOR_CO_EXIGIR(!c.has_value());
    EXPECT_EQ(c.error().texto(), "senha incorreta ou canal adulterado");
    bool falhou_no_host = co_await host.esperar("autenticação falhou", kEsperaDoHost);
    EXPECT_TRUE(falhou_no_host);
    EXPECT_EQ(host.vistas("offer"), 0u);
  });
  EXPECT_EQ(log.com("caindo para WebRTC"), 0u);
  EXPECT_EQ(log.com("devolvendo para o WebRTC"), 0u);
}

TEST(EstabelecerConexao, HostQueDesisteDoQuicLevaAoWebRtcAutenticadoSemReenvios) {
  ProcessoDoServidor servidor;
  ASSERT_FALSE(servidor.linha.empty());
  teste::Laco laco;
  teste::LogEmCanal log(laco.executor(), kFiltro);
  laco.executar([&]() -> net::awaitable<void> {
    HostRoteirizado host;
    teste::RoteiroDoHost roteiro{url_do_processo(servidor), "cavalo-bateria"};
    roteiro.desistir_do_quic = true;
    auto pedido = pedido_para(url_do_processo(servidor), "cavalo-bateria");
    auto c = co_await conectar_com(host, roteiro, pedido);
    QOR_CO_EXIGIR(c.has_value());
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<transport::PeerWebRtc>>(c->transporte));
    EXPECT_FALSE(c->reenvios.has_value());
    std::vector<std::uint8_t> mensagem{9, 8, 7};
    bool voltou = co_await ida_e_volta(*c->canal, std::move(mensagem));
    EXPECT_TRUE(voltou);
    // The viewer gives QUIC up too, so the host's own QUIC routine would end.
    bool desistiu = co_await host.esperar("quic_desistiu recebido", kEsperaDoHost);
    EXPECT_TRUE(desistiu);
    auto vinculos = host.vinculos();
    QOR_CO_EXIGIR(vinculos.size() == 1u);
    EXPECT_EQ(c->fp_host, vinculos[0].fp_host);
  });
  EXPECT_EQ(log.com("QUIC não estabeleceu; devolvendo para o WebRTC"), 1u);
  EXPECT_EQ(log.com("o outro lado desistiu do QUIC"), 1u);
  EXPECT_EQ(log.com("QUIC não estabeleceu; caindo para WebRTC"), 1u);
  EXPECT_EQ(log.com("autenticado; sessão estabelecida"), 1u);
}

TEST(EstabelecerConexao, SemRendezvousVaiDiretoAoWebRtcSemQuicNenhum) {
  teste::Laco laco;
  ServidorSemRendezvous servidor(laco.contexto());
  ASSERT_TRUE(servidor.servidor);
  teste::LogEmCanal log(laco.executor(), kFiltro);
  laco.executar([&]() -> net::awaitable<void> {
    HostRoteirizado host;
    const teste::RoteiroDoHost roteiro{servidor.url(), "cavalo-bateria"};
    auto pedido = pedido_para(servidor.url(), "cavalo-bateria");
    auto c = co_await conectar_com(host, roteiro, pedido);
    QOR_CO_EXIGIR(c.has_value());
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<transport::PeerWebRtc>>(c->transporte));
    std::vector<std::uint8_t> mensagem{5};
    bool voltou = co_await ida_e_volta(*c->canal, std::move(mensagem));
    EXPECT_TRUE(voltou);
    bool ecoou = co_await host.esperar("eco", kEsperaDoHost);
    EXPECT_TRUE(ecoou);
    EXPECT_EQ(host.vistas("pedido transportes=0"), 1u);
    EXPECT_EQ(host.vistas("quic_desistiu"), 0u);
  });
  EXPECT_EQ(log.com("rendezvous advertido"), 0u);
  EXPECT_EQ(log.com("QUIC não estabeleceu"), 0u);
}

TEST(EstabelecerConexao, RecusaSilencioELoginDaoOsSeusTextos) {
  struct Caso {
    const char* nome;
    Resposta resposta;
    std::chrono::milliseconds espera;
    bool com_conta;
    const char* texto;
  } casos[] = {
      {"recusa", Resposta::Recusar, 30000ms, false, "o host recusou a conexão"},
      {"silêncio", Resposta::Silencio, 300ms, false, "o host não respondeu ao pedido de conexão em 300ms"},
      {"login", Resposta::Aceitar, 30000ms, true, "login recusado: BadHandshake — este servidor não tem contas"},
  };
  for (const auto& c : casos) {
    ProcessoDoServidor servidor;
    ASSERT_FALSE(servidor.linha.empty());
    teste::Laco laco;
    laco.executar([&]() -> net::awaitable<void> {
      HostRoteirizado host;
      teste::RoteiroDoHost roteiro{url_do_processo(servidor), "cavalo-bateria"};
      roteiro.resposta = c.resposta;
      auto pedido = pedido_para(url_do_processo(servidor), "cavalo-bateria");
      pedido.espera = c.espera;
      if (c.com_conta) pedido.conta = ContaDeOrganizacao{"ana@exemplo.org", proto::TextoSecreto("senha-da-conta")};
      auto r = co_await conectar_com(host, roteiro, pedido);
      QOR_CO_EXIGIR(!r.has_value());
      EXPECT_EQ(r.error().texto(), c.texto) << c.nome;
    });
  }
}

// A server that answers the resume only with a suspension and with the
// resume of another session, and then keeps the suspensions coming: a wait
// whose deadline moved with them would never end.
TEST(EstabelecerConexao, RetomadaSuspensaNaoMoveOPrazoEOutraSessaoEIgnorada) {
  teste::Laco laco(1);
  teste::LogEmCanal log(laco.executor(), kFiltro);
  auto roteiro = [](transport::teste::ConexaoDeTeste& c) -> net::awaitable<void> {
    auto hello = co_await c.ler_texto();
    QOR_CO_EXIGIR(hello);
    co_await c.enviar_texto(R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":[]})");
    auto resume = co_await c.ler_texto();
    QOR_CO_EXIGIR(resume);
    const proto::ServerMessage suspensa{proto::ServerMessage::SessionSuspended{proto::SessionId{42}, 30}};
    const proto::ServerMessage outra{proto::ServerMessage::Resumed{proto::SessionId{43}, std::nullopt, kIdDoHost}};
    co_await c.enviar_texto(proto::escrever_server_message(outra));
    net::steady_timer t(co_await net::this_coro::executor);
    for (int i = 0; i < 200; ++i) {
      co_await c.enviar_texto(proto::escrever_server_message(suspensa));
      t.expires_after(100ms);
      co_await t.async_wait(net::use_awaitable);
    }
  };
  transport::teste::ServidorWsDeTeste servidor(laco.executor(), "127.0.0.1", roteiro);
  laco.executar([&]() -> net::awaitable<void> {
    auto pedido = pedido_para(servidor.url(), "cavalo-bateria");
    pedido.espera = 1s;
    const std::optional<Retomada> retomada(Retomada{proto::SessionId{42}, proto::TextoSecreto("ficha")});
    auto ajustes = no_loopback();
    auto r = co_await estabelecer_conexao(pedido, retomada, ajustes);
    QOR_CO_EXIGIR(!r.has_value());
    EXPECT_EQ(r.error().texto(), "o host não respondeu ao pedido de conexão em 1s");
  });
  EXPECT_GE(log.com("a sessão espera o outro lado; seguimos aguardando"), 1u);
  EXPECT_EQ(log.com("evento ignorado durante a retomada"), 1u);
  EXPECT_EQ(log.com("outro=Resumed"), 1u);
  EXPECT_EQ(log.com("anunciando o que este viewer decodifica"), 0u);
}

// Over WebRTC the connection is rebuilt through the session's resume: the
// host sees `peer_resumed` and sets up afresh, a message crosses the new
// channel, and the superseded signalling connection is closed.
TEST(ReconexaoPorIce, WebRtcRefazAConexaoPelaRetomadaDaSessao) {
  teste::Laco laco;
  ServidorSemRendezvous servidor(laco.contexto());
  ASSERT_TRUE(servidor.servidor);
  teste::LogEmCanal log(laco.executor(), kFiltro);
  laco.executar([&]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    HostRoteirizado host;
    const teste::RoteiroDoHost roteiro{servidor.url(), "cavalo-bateria"};
    auto pedido = pedido_para(servidor.url(), "cavalo-bateria");
    auto primeira = co_await conectar_com(host, roteiro, pedido);
    QOR_CO_EXIGIR(primeira.has_value());
    auto token = primeira->sinalizacao.token_de_retomada(primeira->sessao);
    QOR_CO_EXIGIR(token.has_value());
    const std::optional<Retomada> retomada(Retomada{primeira->sessao, *token});

    // The watch the session loop gave up on: the peer connection failed.
    auto vigia = criar_vigia(ex, transport::EstadoDaConexao::Failed);
    auto canal = criar_canal<EventoDaSessao>(ex);
    std::optional<RemetenteDeEventos> eventos(std::move(canal.first));
    AjustesDaReconexao a;
    std::vector<std::chrono::steady_clock::duration> pausas;
    a.dormir = [&pausas](std::chrono::steady_clock::duration d) -> net::awaitable<void> {
      pausas.push_back(d);
      co_return;
    };
    a.conexao = no_loopback();
    auto r = co_await reconectar_por_ice(primeira->transporte, vigia.second, eventos, pedido, retomada, a);
    auto* refeita = std::get_if<reconexao::Refeita>(&r);
    QOR_CO_EXIGIR(refeita != nullptr);
    EXPECT_EQ(pausas.size(), 1u);
    EXPECT_EQ(refeita->conexao.sessao, primeira->sessao);
    EXPECT_EQ(refeita->conexao.host, kIdDoHost);
    bool retomou = co_await host.esperar("peer_resumed", kEsperaDoHost);
    EXPECT_TRUE(retomou);
    std::vector<std::uint8_t> mensagem{4, 2};
    bool voltou = co_await ida_e_volta(*refeita->conexao.canal, std::move(mensagem));
    EXPECT_TRUE(voltou);
    // The old connection's watcher hears it go.
    bool caiu = co_await log.esperar("sinalização caiu; a sessão direta continua", kEsperaDoHost);
    EXPECT_TRUE(caiu);
    EXPECT_FALSE(primeira->sinalizacao.desconectar(primeira->sessao).has_value());
    EXPECT_TRUE(refeita->conexao.sinalizacao.desconectar(primeira->sessao).has_value());
    auto vistos = canal.second.tentar_receber();
    EXPECT_TRUE(vistos.has_value());
  });
  EXPECT_EQ(log.com("sessão retomada sem novo prompt"), 1u);
  EXPECT_EQ(log.com("reconectado por ICE restart"), 1u);
}

}  // namespace
}  // namespace qor::viewer

/*
 * Drives abrir_sinalizacao, and the command handle and event receiver it yields, against a
 * scripted WebSocket server in the same process. Except in the URL, multi-thread and credential
 * tests, executar runs client and server on one io_context and one thread, so scripts and test
 * bodies share plain variables without locks. What a script captures by reference is declared
 * before its server, so that it outlives it. The usual path is hello, welcome, commands one way
 * and events the other, until Disconnected ends the event stream. Error texts are compared
 * literally, so rewording a message breaks tests here.
 */
#include "qor-base/testes/esperar.hpp"
#include "qor-base/testes/exigir.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"
#include "qor-transport/sinalizacao/sinalizacao_url.hpp"
#include "qor-transport/sinalizacao/sinalizacao_ws.hpp"
#include "qor-transport/testes/servidor_ws_de_teste.hpp"

namespace qor::transport {
namespace {

using qor::testes::esperar_que;

namespace net = boost::asio;
using namespace std::chrono_literals;
using teste::ConexaoDeTeste;
using teste::ServidorWsDeTeste;
using Relogio = std::chrono::steady_clock;

// ASSERT_* returns, which a coroutine may not.
#define CO_ASSERT(condicao)                  \
  do {                                       \
    if (!(condicao)) {                       \
      ADD_FAILURE() << "falhou: " #condicao; \
      co_return;                             \
    }                                        \
  } while (0)

// The smallest welcome: the optional fields are left out, so the client must fall back to its
// defaults for them.
const std::string kWelcome = R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":[]})";
const std::string kWelcomeCompleto =
    R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":[],)"
    R"("rendezvous":"127.0.0.1:4000","relay":"127.0.0.1:4002","presenca":true,"organizacao":"Org"})";

// Runs one test body on its own io_context, client and server together. The
// server goes with the body, which drops its connections; every client task
// must then end by itself, leaving the io_context without work.
void executar(std::function<net::awaitable<void>()> corpo) {
  // The io_context is destroyed before the parameter corpo. That order matters because a lambda
  // coroutine keeps its captures in the closure, not in its own frame, and a suspended body may
  // still refer to them.
  net::io_context ioc;
  bool terminou = false;
  std::exception_ptr excecao;
  net::co_spawn(ioc, corpo(), [&](std::exception_ptr e) {
    terminou = true;
    excecao = e;
  });
  // Returns early once no work is left; the 20 s are only a ceiling for a test that hangs.
  ioc.run_for(20s);
  // Checked before the leftover work, because a body that never finished would fail both checks
  // and this message names the cause.
  ASSERT_TRUE(terminou) << "o teste não terminou";
  // run_for leaves the context stopped only when it ran out of work. If a client task were still
  // waiting on a timer or a read after 20 s, this would be false.
  ASSERT_TRUE(ioc.stopped()) << "sobrou trabalho depois do teste";
  // An exception inside a coroutine reaches only the completion handler, so it is carried out here
  // for gtest to report.
  if (excecao) std::rethrow_exception(excecao);
}

// Suspends only the calling coroutine. A blocking sleep would freeze the other side as well, since
// both share the thread.
net::awaitable<void> esperar(Relogio::duration d) {
  net::steady_timer t(co_await net::this_coro::executor, d);
  co_await t.async_wait(net::use_awaitable);
}

// A server that reads the hello, keeps it, answers it, and then hands every
// text it reads to `recebidas`.
struct Registro {
  // The first text the client sent, byte for byte, so that tests can compare the whole JSON.
  std::string hello;
  std::vector<std::string> recebidas;
  // The server name from the TLS handshake, empty when the client sent none.
  std::string nome_tls;
};

// Builds the script for one connection. The Registro is captured by reference and must outlive the
// server; the welcome and the extra step are copied into the closure. An empty depois is skipped.
teste::Roteiro saudar(Registro& r, std::string welcome = kWelcome,
                      std::function<net::awaitable<void>(ConexaoDeTeste&)> depois = {}) {
  return [&r, welcome, depois](ConexaoDeTeste& c) -> net::awaitable<void> {
    r.nome_tls = c.nome_do_servidor();
    auto hello = co_await c.ler_texto();
    QOR_CO_EXIGIR(hello);
    r.hello = *hello;
    co_await c.enviar_texto(welcome);
    // Runs before the reading loop, so nothing the client sends is recorded in recebidas until
    // this step has returned.
    if (depois) co_await depois(c);
    // Keeps the connection open and records texts in order of arrival until a read fails, which is
    // how the script notices that the client has gone.
    for (;;) {
      auto t = co_await c.ler_texto();
      if (!t) break;
      r.recebidas.push_back(*t);
    }
  };
}

// The welcome's wait stays generous: a loaded machine may take a while to
// answer; only the test of a silent server shortens it.
OpcoesDeSinalizacao rapidas() {
  // With a ping period of one hour no ping goes out within a test, so recebidas holds only the
  // commands the test sent. Tests about pings override the period.
  OpcoesDeSinalizacao o;
  o.espera_do_welcome = 10s;
  o.periodo_do_ping = 1h;
  return o;
}

// A connection that succeeds where an error was expected gives a text that matches no expected
// message, so the comparison fails readably instead of reading a missing error.
std::string texto_do_erro(const ResultadoDaSinalizacao& r) { return r ? std::string("(conectou)") : r.error().texto(); }

// Collects events until the channel ends. It returns only once the client task has closed its
// side, so the connection must be going to end by itself, and rx must stay alive meanwhile.
net::awaitable<std::vector<EventoDeSinalizacao>> eventos_ate_o_fim(ReceptorDeSinalizacao& rx) {
  std::vector<EventoDeSinalizacao> v;
  for (;;) {
    auto e = co_await rx.receber();
    if (!e) break;
    v.push_back(std::move(*e));
  }
  co_return v;
}

// Runs the handshake twice, with the bare welcome and with the full one, to show which fields of
// the welcome change what the later commands send.
TEST(Sinalizacao, OHelloSaiExatoEOWelcomeEnchePegaOsDadosDoServidor) {
  executar([]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    Registro r;
    ServidorWsDeTeste servidor(ex, "127.0.0.1", saudar(r));
    auto c = co_await abrir_sinalizacao(std::nullopt, servidor.url(), std::nullopt, std::nullopt, rapidas());
    EXPECT_TRUE(c) << texto_do_erro(c);
    // An absent desired id is written as null, while an absent token leaves its key out
    // altogether.
    EXPECT_EQ(r.hello, R"({"type":"hello","protocol_version":1,"desired_id":null,"retomada":true})");
    QOR_CO_EXIGIR(c);
    auto& s = c->first;
    EXPECT_EQ(s.assigned_id.para_texto(), "123456789");
    EXPECT_FALSE(s.presenca);
    EXPECT_FALSE(s.organizacao);
    EXPECT_FALSE(s.politicas);
    EXPECT_FALSE(s.exige_conta);
    EXPECT_FALSE(s.autenticado);
    EXPECT_FALSE(s.rendezvous);
    // Without a rendezvous the request offers no transport; presence is not
    // asked of a server that takes no queries.
    EXPECT_TRUE(s.pedir_conexao(*proto::PeerId::from_str("987654321"), {proto::CodecKind::H264}));
    EXPECT_TRUE(s.anunciar_presenca({*proto::PeerId::from_str("987654321")}));
    auto chegou = co_await esperar_que([&] { return !r.recebidas.empty(); });
    // Both calls above returned success, yet a single text is expected: the presence request is
    // dropped quietly for a server that did not announce presence.
    CO_ASSERT(chegou && r.recebidas.size() == 1u);
    EXPECT_EQ(r.recebidas[0], R"({"type":"connect","target":"987654321","codecs":["h264"]})");
  });

  executar([]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    Registro r;
    ServidorWsDeTeste servidor(ex, "127.0.0.1", saudar(r, kWelcomeCompleto));
    auto c = co_await abrir_sinalizacao(*proto::PeerId::from_str("111222333"), servidor.url(), std::nullopt,
                                        proto::TextoSecreto("chave-de-uso"), rapidas());
    EXPECT_TRUE(c) << texto_do_erro(c);
    // The wanted id and the usage token both travel in the hello itself.
    EXPECT_EQ(r.hello,
              R"({"type":"hello","protocol_version":1,"desired_id":"111222333","token":"chave-de-uso","retomada":true})");
    QOR_CO_EXIGIR(c);
    auto s = c->first;  // a copy shares the connection
    EXPECT_TRUE(s.presenca);
    EXPECT_EQ(s.organizacao, "Org");
    EXPECT_EQ(s.rendezvous->para_texto(), "127.0.0.1:4000");
    EXPECT_EQ(s.relay->para_texto(), "127.0.0.1:4002");
    EXPECT_TRUE(s.pedir_conexao(*proto::PeerId::from_str("987654321"), {}));
    EXPECT_TRUE(s.anunciar_presenca({*proto::PeerId::from_str("987654321")}));
    auto chegaram = co_await esperar_que([&] { return r.recebidas.size() >= 2; });
    CO_ASSERT(chegaram && r.recebidas.size() == 2u);
    // The full welcome names a rendezvous, so the request now offers quic and webrtc. The empty
    // codec list leaves its key out instead of sending an empty array.
    EXPECT_EQ(r.recebidas[0], R"({"type":"connect","target":"987654321","transportes":["quic","webrtc"]})");
    EXPECT_EQ(r.recebidas[1], R"({"type":"presence","targets":["987654321"]})");
  });
}

// Feeds the client one wrong first message per case and compares the whole error text. A known
// server error and a version mismatch have texts of their own, as does bad JSON; the other cases
// carry the general connection prefix.
TEST(Sinalizacao, CadaPrimeiraMensagemQueNaoEWelcomeDaSeuTexto) {
  const std::string conexao = "não foi possível conectar ao servidor de sinalização: ";
  struct Caso {
    const char* nome;
    std::function<net::awaitable<void>(ConexaoDeTeste&)> resposta;
    std::string esperado;
    // Set only for the case in which the server never answers, so that it alone gets a short wait.
    bool silencio = false;
  };
  // The text is captured by value because the returned closure outlives this call.
  auto texto = [](std::string t) {
    return [t](ConexaoDeTeste& c) -> net::awaitable<void> { co_await c.enviar_texto(t); };
  };
  // The details are deliberate: the blanks around "agora" show that the detail is not trimmed, and
  // control or binary frames print their payload as decimal bytes, so "oi" becomes [111, 105]. The
  // close frame carries code 1001 and an empty reason.
  const std::vector<Caso> casos = {
      {"error", texto(R"({"type":"error","code":"peer_offline","detail":" agora "})"),
       "a outra máquina não está online — peça para abrirem o Qor Bridge nela ( agora )"},
      {"pong", texto(R"({"type":"pong"})"), conexao + "esperava Welcome, veio Pong"},
      // The diagnostic form keeps the tokens out of the text.
      {"connection_request",
       texto(R"({"type":"connection_request","session":7,"from":"987654321","from_addr":null,)"
             R"("relay_token":"0102030405060708","retomada":"segredo-de-retomada"})"),
       conexao + "esperava Welcome, veio ConnectionRequest { session: SessionId(7), from: PeerId(987654321), "
                 "from_addr: None, transportes: [], codecs: [], politicas: None, mesma_organizacao: false, "
                 "relay_token: Some(<redigida>), retomada: Some(<redigida>) }"},
      {"ping do WebSocket", [](ConexaoDeTeste& c) -> net::awaitable<void> { co_await c.enviar_ping("oi"); },
       conexao + "esperava texto no handshake, veio Ping([111, 105])"},
      {"binário", [](ConexaoDeTeste& c) -> net::awaitable<void> { co_await c.enviar_binario("\x01\x02\x03"); },
       conexao + "esperava texto no handshake, veio Binary([1, 2, 3])"},
      {"close", [](ConexaoDeTeste& c) -> net::awaitable<void> { co_await c.fechar(1001); },
       conexao + "esperava texto no handshake, veio Close(1001, [])"},
      {"queda do TCP", [](ConexaoDeTeste& c) -> net::awaitable<void> { c.derrubar(); co_return; },
       conexao + "conexão fechada durante o handshake"},
      {"versão 2", texto(R"({"type":"welcome","protocol_version":2,"assigned_id":"123456789","ice_servers":[]})"),
       "versão de protocolo incompatível: falamos 1, servidor fala 2"},
      {"texto que não é JSON", texto("olá"), "erro de serialização: expected value at line 1 column 1"},
      {"silêncio", [](ConexaoDeTeste& c) -> net::awaitable<void> { co_await c.ler_texto(); },
       conexao + "servidor não respondeu ao Hello", true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    executar([&]() -> net::awaitable<void> {
      auto ex = co_await net::this_coro::executor;
      ServidorWsDeTeste servidor(ex, "127.0.0.1", [&](ConexaoDeTeste& c) -> net::awaitable<void> {
        auto hello = co_await c.ler_texto();
        QOR_CO_EXIGIR(hello);
        co_await caso.resposta(c);
        // Waits for the client to leave, so that the error it reports comes from the reply above
        // and not from the script ending.
        co_await c.ler_texto();
      });
      auto opcoes = rapidas();
      // The silent server is the one case that must run into the deadline, so it is cut from 10 s
      // to 300 ms.
      if (caso.silencio) opcoes.espera_do_welcome = 300ms;
      auto inicio = Relogio::now();
      auto c = co_await abrir_sinalizacao(std::nullopt, servidor.url(), std::nullopt, std::nullopt, opcoes);
      EXPECT_EQ(texto_do_erro(c), caso.esperado);
      // The limit lies below the 10 s welcome wait. A wrong reply that was ignored until the
      // timeout would therefore fail here, as well as on its text.
      EXPECT_LT(Relogio::now() - inicio, 5s) << "nenhum caso espera o prazo inteiro";
    });
  }
}

// Connects over TLS to a server with a generated certificate, varying the host in the URL, the
// listening address and whether the client is given that certificate as an extra trusted one. Both
// trust and a matching name are needed.
TEST(Sinalizacao, WssConfereOCertificadoExtraPeloNomeEPeloEndereco) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  auto pasta = std::filesystem::temp_directory_path() / ("qor-sinalizacao-" + std::to_string(::getpid()));
  std::filesystem::create_directories(pasta);
  auto cert = teste::gerar_certificado(pasta);

  struct Caso {
    // Where the server listens; host below is what the URL says. They differ in the localhost
    // rows, where the client has to resolve the name.
    const char* endereco;
    const char* host;
    bool com_certificado;
    std::string nome_tls;  // empty: no SNI for an address literal
    // Empty means the connection must succeed. Only then are the TLS name and the hello checked,
    // so nome_tls has no effect in the failing rows.
    std::string erro;
  };
  const std::vector<Caso> casos = {
      {"127.0.0.1", "localhost", true, "localhost", ""},
      {"::1", "[::1]", true, "", ""},
      {"127.0.0.1", "127.0.0.1", true, "", ""},
      {"127.0.0.1", "localhost", false, "",
       "não foi possível conectar ao servidor de sinalização: certificate verify failed (SSL routines)"},
      // A trusted certificate that does not name the address connected to.
      {"127.0.0.2", "127.0.0.2", true, "",
       "não foi possível conectar ao servidor de sinalização: certificate verify failed (SSL routines)"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.host) + (caso.com_certificado ? " com certificado" : " sem certificado"));
    executar([&]() -> net::awaitable<void> {
      auto ex = co_await net::this_coro::executor;
      Registro r;
      ServidorWsDeTeste servidor(ex, caso.endereco, saudar(r), cert);
      std::optional<std::filesystem::path> extra;
      // Left empty, the client has only its usual roots, and the freshly generated certificate is
      // not among them.
      if (caso.com_certificado) extra = cert.certificado;
      auto c = co_await abrir_sinalizacao(std::nullopt, servidor.url(caso.host), extra,
                                          proto::TextoSecreto("token"), rapidas());
      if (caso.erro.empty()) {
        EXPECT_TRUE(c) << texto_do_erro(c);
        EXPECT_EQ(r.nome_tls, caso.nome_tls);
        EXPECT_NE(r.hello.find(R"("token":"token")"), std::string::npos);
      } else {
        EXPECT_EQ(texto_do_erro(c), caso.erro);
      }
    });
  }
  std::filesystem::remove_all(pasta);
}

// Runs the same silent listener under both schemes: ws stalls waiting for the upgrade and wss
// stalls in the TLS handshake, and a single deadline must cover either.
TEST(Sinalizacao, OConectarTemUmPrazoSobreTcpTlsEUpgrade) {
  // A listener that takes the TCP connection and then says nothing: neither
  // the TLS handshake nor the upgrade ever gets an answer.
  for (const char* esquema : {"ws", "wss"}) {
    SCOPED_TRACE(esquema);
    executar([&]() -> net::awaitable<void> {
      auto ex = co_await net::this_coro::executor;
      // Port 0 lets the system pick a free port, which is read back below to build the URL.
      net::ip::tcp::acceptor mudo(ex, {net::ip::make_address("127.0.0.1"), 0});
      // Holds the accepted connection open for the whole attempt. If it were closed, the client
      // would see a dropped connection instead of silence.
      net::ip::tcp::socket aceito(ex);
      mudo.async_accept(aceito, [](boost::system::error_code) {});
      auto opcoes = rapidas();
      opcoes.prazo_de_conexao = 300ms;
      std::string url = std::string(esquema) + "://127.0.0.1:" + std::to_string(mudo.local_endpoint().port()) + "/";
      auto inicio = Relogio::now();
      auto c = co_await abrir_sinalizacao(std::nullopt, url, std::nullopt, std::nullopt, opcoes);
      auto passou = Relogio::now() - inicio;
      EXPECT_EQ(texto_do_erro(c), "não foi possível conectar ao servidor de sinalização: o servidor não respondeu em "
                                  "300 ms (conexão TCP, TLS e WebSocket)");
      // The deadline is 300 ms; the 10 ms below it allow for timer and clock granularity. The
      // upper limit is loose so that a slow machine does not fail the test.
      EXPECT_GE(passou, 290ms);
      EXPECT_LT(passou, 10s);
      mudo.close();
      aceito.close();
    });
  }
}

// Gives the client a missing file, a file without certificates and a broken one. The URL is plain
// ws, so this also shows that the file is read even when TLS will not be used.
TEST(Sinalizacao, UmArquivoDeCertificadosRuimFalhaAntesDeQualquerConexao) {
  auto pasta = std::filesystem::temp_directory_path() / ("qor-certificados-" + std::to_string(::getpid()));
  std::filesystem::create_directories(pasta);
  auto gravar = [&](const char* nome, const std::string& conteudo) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(pasta / nome) << conteudo;
    return pasta / nome;
  };
  auto vazio = gravar("vazio.pem", "nada aqui\n");
  // The PEM markers are right but the body is not base64, so the block is found and then fails to
  // decode. That separates it from the file in which nothing is found.
  auto quebrado = gravar("quebrado.pem", "-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----\n");
  const std::string inicio = "não foi possível conectar ao servidor de sinalização: ";
  struct Caso {
    std::filesystem::path caminho;
    // Only the beginning is compared, because the broken file's message goes on with a reason
    // after the colon that the test does not fix.
    std::string esperado_prefixo;
  };
  const std::vector<Caso> casos = {
      {pasta / "nao-existe.pem",
       inicio + "não foi possível abrir o certificado " + (pasta / "nao-existe.pem").string() +
           ": No such file or directory"},
      {vazio, inicio + "nenhum certificado encontrado em " + vazio.string()},
      {quebrado, inicio + "certificado PEM inválido em " + quebrado.string() + ": "},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caminho.string());
    executar([&]() -> net::awaitable<void> {
      // Nothing listens on port 1: the certificate error must come first.
      auto c = co_await abrir_sinalizacao(std::nullopt, "ws://127.0.0.1:1/", caso.caminho, std::nullopt, rapidas());
      EXPECT_TRUE(texto_do_erro(c).starts_with(caso.esperado_prefixo)) << texto_do_erro(c);
    });
  }
  std::filesystem::remove_all(pasta);
}

// Checks how a URL is split into its parts, without any network.
TEST(UrlDeSinalizacao, EsquemaPortaHostEAlvo) {
  struct Caso {
    const char* url;
    bool tls;
    const char* host;
    const char* porta;
    const char* alvo;
    const char* autoridade;
  };
  // The rows cover the default ports 443 and 80, a scheme in capitals, and a missing path, which
  // becomes "/" even before a query, so "?a=b" gives "/?a=b". An IPv6 host loses its brackets in
  // host and regains them in autoridade, and the fragment is dropped.
  const std::vector<Caso> casos = {
      {"wss://sinal.exemplo.com", true, "sinal.exemplo.com", "443", "/", "sinal.exemplo.com:443"},
      {"ws://sinal.exemplo.com", false, "sinal.exemplo.com", "80", "/", "sinal.exemplo.com:80"},
      {"WSS://[2001:db8::1]:8443/ws?x=1#frag", true, "2001:db8::1", "8443", "/ws?x=1", "[2001:db8::1]:8443"},
      {"ws://127.0.0.1:9000?a=b", false, "127.0.0.1", "9000", "/?a=b", "127.0.0.1:9000"},
  };
  for (const auto& c : casos) {
    auto u = ler_url_de_sinalizacao(c.url);
    // ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(u) << c.url << ": " << u.error();
    EXPECT_EQ(u->tls, c.tls) << c.url;
    EXPECT_EQ(u->host, c.host) << c.url;
    EXPECT_EQ(u->porta, c.porta) << c.url;
    EXPECT_EQ(u->alvo, c.alvo) << c.url;
    EXPECT_EQ(u->autoridade(), c.autoridade) << c.url;
  }
  // In order: a foreign scheme, no scheme, an empty host, an unclosed bracket, port 0, a port
  // above 65535, and user credentials in the URL.
  for (const char* ruim : {"http://sinal.exemplo.com", "sinal.exemplo.com", "ws://", "ws://[::1", "ws://h:0",
                           "ws://h:70000", "ws://u:p@h"}) {
    EXPECT_FALSE(ler_url_de_sinalizacao(ruim)) << ruim;
  }
  EXPECT_EQ(ler_url_de_sinalizacao("https://x").error(), "esquema de URL não suportado: \"https\" (use ws:// ou wss://)");
}

// The server answers each ping and notes when it arrived. The test then checks both the spacing
// and that the connection stays up.
TEST(Sinalizacao, PingsSaemACadaPeriodoEPongsMantemAConexao) {
  executar([]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    std::vector<Relogio::time_point> pings;
    Relogio::time_point welcome;
    ServidorWsDeTeste servidor(ex, "127.0.0.1", [&](ConexaoDeTeste& c) -> net::awaitable<void> {
      auto hello = co_await c.ler_texto();
      QOR_CO_EXIGIR(hello);
      co_await c.enviar_texto(kWelcome);
      welcome = Relogio::now();
      for (;;) {
        auto t = co_await c.ler_texto();
        if (!t) break;
        EXPECT_EQ(*t, R"({"type":"ping"})");
        pings.push_back(Relogio::now());
        co_await c.enviar_texto(R"({"type":"pong"})");
      }
    });
    auto opcoes = rapidas();
    opcoes.periodo_do_ping = 100ms;
    // Three periods long, so reaching a fourth ping takes the connection beyond the first ping's
    // deadline. Without counting the pongs it would be dropped at about 400 ms.
    opcoes.prazo_do_pong = 300ms;
    auto c = co_await abrir_sinalizacao(std::nullopt, servidor.url(), std::nullopt, std::nullopt, opcoes);
    if (!c) {
      ADD_FAILURE() << texto_do_erro(c);
      co_return;
    }
    // Four answered pings (past the pong deadline more than once) keep the
    // connection up and give no event.
    auto pingou = co_await esperar_que([&] { return pings.size() >= 4; });
    QOR_CO_EXIGIR(pingou);
    // Pongs are consumed by the client task and never queued for the application.
    EXPECT_EQ(c->second.na_fila(), 0u);
    EXPECT_TRUE(c->first.responder({1}, true));
    // Only lower limits are checked, each with 10 ms of slack under the 100 ms period, since a
    // loaded machine can make a ping late.
    EXPECT_GE(pings[0] - welcome, 90ms);
    for (std::size_t i = 1; i < pings.size(); ++i) EXPECT_GE(pings[i] - pings[i - 1], 90ms) << i;
  });
}

// The saudar script reads pings but never answers them, which stands for a server that is
// connected but dead.
TEST(Sinalizacao, UmServidorQueNaoRespondeAoPingEDadoComoPerdido) {
  executar([]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    Registro r;
    ServidorWsDeTeste servidor(ex, "127.0.0.1", saudar(r));
    auto opcoes = rapidas();
    opcoes.periodo_do_ping = 100ms;
    opcoes.prazo_do_pong = 250ms;
    auto c = co_await abrir_sinalizacao(std::nullopt, servidor.url(), std::nullopt, std::nullopt, opcoes);
    if (!c) {
      ADD_FAILURE() << texto_do_erro(c);
      co_return;
    }
    auto inicio = Relogio::now();
    auto eventos = co_await eventos_ate_o_fim(c->second);
    auto passou = Relogio::now() - inicio;
    // The missed deadline gives a single Disconnected and no separate error event.
    CO_ASSERT(eventos.size() == 1u);
    EXPECT_TRUE(std::holds_alternative<evento::Disconnected>(eventos[0]));
    // First ping at 100 ms, its deadline 250 ms later.
    EXPECT_GE(passou, 300ms);
    EXPECT_LT(passou, 10s);
    // Pings go on while the first is unanswered: they are due at 100, 200 and 300 ms, before the
    // deadline at 350 ms. A later ping must not restart the first one's deadline.
    EXPECT_GE(r.recebidas.size(), 2u);
    // The handle outlives the connection; a command given to it now is refused with an error.
    EXPECT_EQ(c->first.responder({1}, true).error().texto(), "conexão de sinalização encerrada");
  });
}

// Follows the relay and resume tokens of session 7: taken from the connection request, available
// from the handle by session, and forgotten when the session closes.
TEST(Sinalizacao, OsTokensVaoParaAsConsultasENaoParaOEvento) {
  executar([]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    Registro r;
    // Gate between the test body and the server script. Both run on the one io_context thread, so
    // a plain bool is enough.
    bool fechar = false;
    ServidorWsDeTeste servidor(ex, "127.0.0.1", saudar(r, kWelcome, [&](ConexaoDeTeste& c) -> net::awaitable<void> {
      co_await c.enviar_texto(
          R"({"type":"connection_request","session":7,"from":"987654321","from_addr":"10.0.0.5",)"
          R"("transportes":["quic"],"relay_token":"0102030405060A0b","retomada":"retomar-7"})");
      co_await c.enviar_texto(R"({"type":"connection_response","session":8,"accepted":true,"relay_token":"xyz"})");
      while (!fechar) co_await esperar(10ms);
      co_await c.enviar_texto(R"({"type":"session_closed","session":7,"reason":"peer_gone"})");
    }));
    auto c = co_await abrir_sinalizacao(std::nullopt, servidor.url(), std::nullopt, std::nullopt, rapidas());
    if (!c) {
      ADD_FAILURE() << texto_do_erro(c);
      co_return;
    }
    auto& [s, rx] = *c;
    auto e1 = co_await rx.receber();
    auto* pedido = e1 ? std::get_if<evento::ConnectionRequest>(&*e1) : nullptr;
    if (!pedido) {
      ADD_FAILURE() << "esperava ConnectionRequest";
      co_return;
    }
    EXPECT_EQ(pedido->session.valor, 7u);
    EXPECT_EQ(pedido->from.para_texto(), "987654321");
    EXPECT_EQ(pedido->from_addr->para_texto(), "10.0.0.5");
    EXPECT_EQ(pedido->transportes, std::vector{proto::TransportKind::Quic});
    // Asked only after the event was received: the tokens must already be stored by the time the
    // application learns of the session.
    auto relay = s.token_de_relay({7});
    if (!relay) {
      ADD_FAILURE() << "sem token de relay";
      co_return;
    }
    // The token arrives as hexadecimal text with mixed case on purpose: the last two pairs, 0A and
    // 0b, must give 10 and 11.
    EXPECT_EQ(std::vector(relay->bytes().begin(), relay->bytes().end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 10, 11}));
    EXPECT_EQ(s.token_de_retomada({7}), proto::TextoSecreto("retomar-7"));

    // A malformed relay token is not recorded; the event still comes.
    auto e2 = co_await rx.receber();
    EXPECT_TRUE(e2 && std::holds_alternative<evento::ConnectionResponse>(*e2));
    EXPECT_FALSE(s.token_de_relay({8}));

    // Opened only now, because session_closed erases the tokens. Sent earlier, it could be handled
    // before the queries above had looked.
    fechar = true;
    auto e3 = co_await rx.receber();
    auto* fim = e3 ? std::get_if<evento::SessionClosed>(&*e3) : nullptr;
    EXPECT_TRUE(fim && fim->session.valor == 7 && fim->reason == proto::CloseReason::PeerGone);
    // The erasure has to precede delivery of the event, since nothing waits between receiving it
    // and asking.
    EXPECT_FALSE(s.token_de_relay({7}));
    EXPECT_FALSE(s.token_de_retomada({7}));
  });
}

// Sends a mix of usable and useless messages and then closes. Useless ones must not end the
// connection, and what was usable must arrive in order before Disconnected.
TEST(Sinalizacao, QuandoOServidorFechaDisconnectedVemPorUltimo) {
  // Created before the connection so that it sees the warnings logged while the client runs; they
  // are read after executar returns.
  qor::testes::CapturaDeLog captura("warn");
  executar([]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    std::vector<std::string> recebidas;
    ServidorWsDeTeste servidor(ex, "127.0.0.1", [&](ConexaoDeTeste& c) -> net::awaitable<void> {
      auto hello = co_await c.ler_texto();
      QOR_CO_EXIGIR(hello);
      co_await c.enviar_texto(kWelcome);
      // Reads the three commands before sending or closing anything, so the close cannot overtake
      // them.
      for (int i = 0; i < 3; ++i)
      {
        auto t = co_await c.ler_texto();
        if (t) recebidas.push_back(*t);
      }
      // Of the six messages before the close, this one and the unknown relay kind give a warning
      // each, the binary frame and the ping pass without a warning or an event, and the punch_now
      // relay and the presence become events.
      co_await c.enviar_texto("isto não é JSON");
      co_await c.enviar_binario("\x00\x01");
      co_await c.enviar_ping("");
      co_await c.enviar_texto(R"({"type":"relay","session":7,"payload":{"kind":"desconhecido"}})");
      co_await c.enviar_texto(R"({"type":"relay","session":7,"payload":{"kind":"punch_now","round":2}})");
      co_await c.enviar_texto(R"({"type":"presence","online":["987654321"]})");
      co_await c.fechar(1000);
    });
    auto c = co_await abrir_sinalizacao(std::nullopt, servidor.url(), std::nullopt, std::nullopt, rapidas());
    if (!c) {
      ADD_FAILURE() << texto_do_erro(c);
      co_return;
    }
    auto& [s, rx] = *c;
    // Commands through either handle go to the same connection, in the order they were given, as
    // the list compared below shows.
    auto copia = s;
    EXPECT_TRUE(s.responder({5}, true));
    EXPECT_TRUE(copia.desconectar({6}));
    // Over ws to a loopback address a login may go.
    EXPECT_TRUE(copia.entrar("a@b.c", proto::TextoSecreto("senha"), std::nullopt));

    auto eventos = co_await eventos_ate_o_fim(rx);
    CO_ASSERT(eventos.size() == 3u);
    auto* relay = std::get_if<evento::Relay>(&eventos[0]);
    EXPECT_TRUE(relay && relay->session.valor == 7 &&
                std::holds_alternative<proto::RelayPayload::PunchNow>(relay->payload.v));
    EXPECT_TRUE(std::holds_alternative<evento::Presenca>(eventos[1]));
    EXPECT_TRUE(std::holds_alternative<evento::Disconnected>(eventos[2]));

    EXPECT_EQ(recebidas, (std::vector<std::string>{R"({"type":"respond","session":5,"accepted":true})",
                                                   R"({"type":"disconnect","session":6})",
                                                   R"({"type":"login","email":"a@b.c","senha":"senha"})"}));
    // After the end both handles still give the assigned id, but neither accepts commands.
    for (const auto& h : {s, copia}) {
      EXPECT_EQ(h.assigned_id.para_texto(), "123456789");
      EXPECT_EQ(h.desconectar({1}).error().texto(), "conexão de sinalização encerrada");
    }
  });
  auto avisos = captura.linhas();
  // Text that is not a server message, and a relay payload of no known kind,
  // are each noted and passed over.
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_NE(avisos[0].find("WARN qor_transport::signaling: mensagem indecifrável do servidor erro=\"expected value at "
                           "line 1 column 1\""),
            std::string::npos)
      << avisos[0];
  EXPECT_NE(avisos[1].find("payload de relay incompatível; ignorando"), std::string::npos) << avisos[1];
}

// Checks the size limit at its edge: a message of exactly kMaiorMensagemDoServidor bytes is
// delivered, and one byte more ends the connection.
TEST(Sinalizacao, UmaMensagemDoServidorAcimaDoTetoEncerraAConexao) {
  executar([]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    ServidorWsDeTeste servidor(ex, "127.0.0.1", [&](ConexaoDeTeste& c) -> net::awaitable<void> {
      if (!co_await c.ler_texto()) co_return;
      co_await c.enviar_texto(kWelcome);
      // JSON may carry blanks: a valid message of exactly the ceiling, then one byte more.
      std::string presenca = R"({"type":"presence","online":["987654321"]})";
      // The presence text is 42 bytes, so the padding is the ceiling minus 42. Trailing blanks
      // leave the JSON valid, which makes size the only difference between the two messages.
      std::string no_teto = presenca + std::string(kMaiorMensagemDoServidor - presenca.size(), ' ');
      co_await c.enviar_texto(no_teto);
      co_await c.enviar_texto(no_teto + " ");
      for (;;) {
        auto t = co_await c.ler_texto();
        if (!t) break;
      }
    });
    auto c = co_await abrir_sinalizacao(std::nullopt, servidor.url(), std::nullopt, std::nullopt, rapidas());
    CO_ASSERT(c.has_value());
    auto& rx = c->second;
    auto eventos = co_await eventos_ate_o_fim(rx);
    CO_ASSERT(eventos.size() == 2u);
    // Proof that the message at the ceiling was parsed, not merely tolerated.
    EXPECT_TRUE(std::holds_alternative<evento::Presenca>(eventos[0]));
    EXPECT_TRUE(std::holds_alternative<evento::Disconnected>(eventos[1]));
  });
}

// Closes the event receiver right after connecting. The client task has no reason to stop until it
// has an event to deliver, so it still pings, and it ends when the presence message arrives.
TEST(Sinalizacao, SemConsumidorDeEventosATarefaSegueAteOProximoEvento) {
  executar([]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    bool pingou = false;
    bool cliente_saiu = false;
    ServidorWsDeTeste servidor(ex, "127.0.0.1", [&](ConexaoDeTeste& c) -> net::awaitable<void> {
      auto hello = co_await c.ler_texto();
      QOR_CO_EXIGIR(hello);
      co_await c.enviar_texto(kWelcome);
      // Reading a ping here shows that the task went on after the receiver was closed, and the
      // pong that follows gives no event that could stop it.
      auto ping = co_await c.ler_texto();
      pingou = ping == R"({"type":"ping"})";
      co_await c.enviar_texto(R"({"type":"pong"})");
      co_await c.enviar_texto(R"({"type":"presence","online":[]})");
      for (;;) {
        auto t = co_await c.ler_texto();
        if (!t) break;
      }
      // Reached only when a read fails, that is, when the client has dropped the connection.
      cliente_saiu = true;
    });
    auto opcoes = rapidas();
    opcoes.periodo_do_ping = 50ms;
    auto c = co_await abrir_sinalizacao(std::nullopt, servidor.url(), std::nullopt, std::nullopt, opcoes);
    CO_ASSERT(c.has_value());
    // Happens as soon as the connection is up, well before the first ping at 50 ms.
    c->second.fechar();
    auto saiu = co_await esperar_que([&] { return cliente_saiu; });
    EXPECT_TRUE(pingou);
    EXPECT_TRUE(saiu);
    EXPECT_EQ(c->first.responder({1}, true).error().texto(), "conexão de sinalização encerrada");
  });
}

// Four threads send 50 commands each through copies of one handle while pings are mixed in. The
// server must receive 200 whole messages, in sending order for each thread; the order between
// threads is free.
TEST(Sinalizacao, ComandosDeVariasThreadsChegamInteirosEEmOrdemPorThread) {
  constexpr int kThreads = 4;
  constexpr int kPorThread = 50;
  // The server on its own thread; the client on a pool, as the program runs.
  net::io_context io_servidor;
  // Written only by the server's thread and read by the test after that thread is joined, so it
  // needs no lock.
  std::vector<std::string> recebidas;
  std::optional<ServidorWsDeTeste> servidor;
  servidor.emplace(io_servidor.get_executor(), "127.0.0.1", [&](ConexaoDeTeste& c) -> net::awaitable<void> {
    auto hello = co_await c.ler_texto();
    QOR_CO_EXIGIR(hello);
    co_await c.enviar_texto(kWelcome);
    // Stops at 200 commands. Pings are left out of the count, or the server would close before the
    // last commands had arrived.
    while (recebidas.size() < kThreads * kPorThread) {
      auto t = co_await c.ler_texto();
      QOR_CO_EXIGIR(t);
      if (*t != R"({"type":"ping"})") recebidas.push_back(*t);
    }
    co_await c.fechar(1000);
  });
  // Started after the server is in place, because run() returns at once on a context without work.
  std::thread thread_do_servidor([&] { io_servidor.run(); });

  net::io_context io_cliente;
  // Keeps the pool threads inside run() while no client task exists yet. It is released near the
  // end so that they can return.
  auto trabalho = net::make_work_guard(io_cliente);
  std::vector<std::thread> pool;
  for (int i = 0; i < 4; ++i) pool.emplace_back([&] { io_cliente.run(); });

  auto opcoes = rapidas();
  opcoes.periodo_do_ping = 5ms;  // pings interleave with the commands
  opcoes.prazo_do_pong = 5s;
  // co_spawn wants a result it can default-construct, hence the optional.
  auto abrir = [](std::string url, OpcoesDeSinalizacao o) -> net::awaitable<std::optional<ResultadoDaSinalizacao>> {
    auto r = co_await abrir_sinalizacao(std::nullopt, url, std::nullopt, std::nullopt, o);
    co_return r;
  };
  // Blocks this thread, which is not part of the pool, so the pool is free to do the connecting.
  // The URL and options are taken by value and live in the coroutine's frame.
  auto conexao = net::co_spawn(io_cliente, abrir(servidor->url(), opcoes), net::use_future).get();
  ASSERT_TRUE(*conexao) << texto_do_erro(*conexao);
  auto& [s, rx] = **conexao;
  std::vector<std::thread> remetentes;
  for (int t = 0; t < kThreads; ++t)
    remetentes.emplace_back([&, t, copia = s] {
      // The session number carries sender and position: thread 2 at step 7 sends 2007. This works
      // while kPorThread stays at or below 1000.
      for (int i = 0; i < kPorThread; ++i) EXPECT_TRUE(copia.responder({std::uint64_t(t * 1000 + i)}, true));
    });
  for (auto& r : remetentes) r.join();

  // Ends when the server has counted its 200 commands and closed, so the only event is
  // Disconnected.
  auto eventos = net::co_spawn(io_cliente, eventos_ate_o_fim(rx), net::use_future).get();
  EXPECT_EQ(eventos.size(), 1u);
  // From here the pool returns once the client's tasks are done. A task that never ended would
  // hang the join below.
  trabalho.reset();
  for (auto& t : pool) t.join();
  // The server goes first, which leaves its context without work and lets its thread finish.
  servidor.reset();
  thread_do_servidor.join();

  // The next step expected from each thread. For 2007 the division gives thread 2 and the
  // remainder 7, which must equal proximo[2] before it is advanced, so a lost, repeated or swapped
  // command fails at once.
  std::vector<int> proximo(kThreads, 0);
  for (const auto& texto : recebidas) {
    auto m = proto::ler_client_message(texto);
    auto* r = m ? std::get_if<proto::ClientMessage::Respond>(&m->v) : nullptr;
    ASSERT_TRUE(r) << texto;
    int t = static_cast<int>(r->session.valor / 1000);
    EXPECT_EQ(static_cast<int>(r->session.valor % 1000), proximo[t]++) << texto;
  }
  // Every thread reached 50, so none of its last commands is missing either.
  EXPECT_EQ(proximo, std::vector<int>(kThreads, kPorThread));
}

// Builds the handle by hand on a bare command channel, with no server and without running the
// io_context, because the refusal must happen before anything is queued.
TEST(Sinalizacao, CredenciaisNaoVaoPorWsSemTlsForaDoLoopback) {
  net::io_context ioc;
  auto [comandos, rx] = criar_canal<proto::ClientMessage>(ioc.get_executor());
  Sinalizacao s(proto::ServerMessage::Welcome{},
                {std::move(comandos), std::make_shared<TokensDeRelay>(), std::make_shared<TokensDeRetomada>(),
                 std::make_shared<std::atomic<bool>>(false), false});
  auto login = s.entrar("a@b.c", proto::TextoSecreto("senha"), std::nullopt);
  ASSERT_FALSE(login);
  // The message points the user to the scheme that would be accepted.
  EXPECT_NE(login.error().texto().find("wss://"), std::string::npos);
  EXPECT_FALSE(s.implantar(proto::TextoSecreto("token-de-implantacao"), "pc"));
  EXPECT_TRUE(s.responder({1}, false));
  // The one queued command is the respond, which carries no credential. The login and the
  // implantar call left nothing behind in the channel.
  EXPECT_EQ(rx.na_fila(), 1u);
}

}  // namespace
}  // namespace qor::transport

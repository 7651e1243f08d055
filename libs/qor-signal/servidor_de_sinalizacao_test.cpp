// The server over loopback with the real signalling client on the other end:
// two clients meet, relay both ways, lose and resume a session; limits,
// TLS and the listener's errors.
#include "qor-base/testes/exigir.hpp"
#include "qor-signal/servidor_de_sinalizacao.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <functional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/io_context.hpp>

#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::signal {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using transport::EventoDeSinalizacao;
using transport::ReceptorDeSinalizacao;
using transport::Sinalizacao;

// Runs one test body on the context, server and clients alike.
void rodar(net::io_context& ctx, std::function<net::awaitable<void>()> corpo) {
  // Stays false when the 30 s below run out first, so a body that hung is told apart from one that
  // threw.
  bool feito = false;
  net::co_spawn(ctx, corpo(), [&](std::exception_ptr e) {
    feito = true;
    if (e) ADD_FAILURE() << "exceção no corpo do teste";
    // The server keeps its own tasks on this context, so without a stop here run_for would use up
    // the whole 30 s even after the body ended.
    ctx.stop();
  });
  ctx.run_for(30s);
  // A stopped context returns from its run functions at once; clearing that state lets the next
  // caller run it again.
  ctx.restart();
  EXPECT_TRUE(feito) << "o corpo do teste não terminou";
}

// Takes exactly one event off the queue and requires it to be a T. An event of another type is
// consumed and fails the test, so a test has to await events in the order the server sends them.
// Both failures give nullopt instead of throwing, and the caller checks before it dereferences.
template <class T>
net::awaitable<std::optional<T>> proximo(ReceptorDeSinalizacao& eventos) {
  auto e = co_await eventos.receber_ate(std::chrono::steady_clock::now() + 5s);
  if (!e) {
    ADD_FAILURE() << "nenhum evento em 5 s";
    co_return std::nullopt;
  }
  // Moves the payload out of the variant, which is local and about to go away.
  if (auto* v = std::get_if<T>(&*e)) co_return std::move(*v);
  ADD_FAILURE() << "veio outro evento, índice " << e->index();
  co_return std::nullopt;
}

// Nothing arrives while the server answers a ping on the same connection.
net::awaitable<bool> nada_alem_do_pong(const Sinalizacao& s, ReceptorDeSinalizacao& eventos) {
  // A presence query is answered in order after everything sent before it.
  EXPECT_TRUE(s.anunciar_presenca({s.assigned_id}));
  // Only the very next event counts. Had an earlier message slipped through, it would sit ahead of
  // the presence reply and the result would be false.
  auto e = co_await eventos.receber_ate(std::chrono::steady_clock::now() + 5s);
  co_return e && std::holds_alternative<transport::evento::Presenca>(*e);
}

// The two halves of one connection, kept apart so that a test can replace `eventos` alone and
// leave the client without a reader.
struct Cliente {
  Sinalizacao s;
  ReceptorDeSinalizacao eventos;
};

// Server and clients share one context, driven by the test's own thread, so nothing progresses
// outside rodar and TearDown. Each test calls iniciar first, because url() and the test bodies
// dereference `servidor`.
class ServidorTest : public ::testing::Test {
 protected:
  void iniciar(ConfigDoServidor cfg = base()) {
    auto s = ServidorDeSinalizacao::iniciar(ctx, std::move(cfg));
    ASSERT_TRUE(s) << s.error().texto();
    servidor = std::move(*s);
  }
  // Port 0 has the system choose free ports, and the tests read the real ones back from the
  // server. The one-second grace and the 20 ms sweep let a session expire well inside the 5 s that
  // proximo waits.
  static ConfigDoServidor base() {
    ConfigDoServidor c;
    c.endereco = *proto::EnderecoSocket::from_str("127.0.0.1:0");
    c.porta_rendezvous = 0;
    c.porta_relay = 0;
    c.registro.carencia = 1s;
    c.periodo_da_varredura = 20ms;
    return c;
  }
  // The server stops and every client's task ends while the context still
  // runs, so nothing is left to be destroyed with it.
  void TearDown() override {
    servidor.reset();
    ctx.restart();
    // run_for returns early once no work is left, and the context then reports itself stopped. If
    // it is still not stopped after 10 s, some task never ended.
    ctx.run_for(10s);
    EXPECT_TRUE(ctx.stopped()) << "tarefas ainda vivas depois de parar o servidor";
  }
  std::string url() const { return "ws://" + servidor->endereco().para_texto() + "/"; }

  // Without an id the server picks one. A failed connection is already recorded as a test failure
  // here, so callers only have to check the optional before using it.
  net::awaitable<std::optional<Cliente>> entrar(std::optional<proto::PeerId> id = std::nullopt) {
    auto r = co_await transport::abrir_sinalizacao(id, url(), std::nullopt, std::nullopt);
    if (!r) {
      ADD_FAILURE() << r.error().texto();
      co_return std::nullopt;
    }
    co_return Cliente{std::move(r->first), std::move(r->second)};
  }

  // Declared ahead of `servidor` and therefore destroyed after it, since members go in reverse
  // order.
  net::io_context ctx;
  std::unique_ptr<ServidorDeSinalizacao> servidor;
};

// Dereferences without a check, so `v` has to be a number that PeerId::novo accepts.
proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }

// Wraps a string as a JSON value, which lets a test build a relay payload of any size it wants.
json::Valor texto(std::string t) { return json::Valor{std::move(t)}; }

// Follows one session from request to close, with a third client trying to get into it on the way.
// The steps depend on each other: the session id comes from the host's request event and is used
// by everything after it.
TEST_F(ServidorTest, DoisClientesSeEncontramERepassamNosDoisSentidos) {
  iniciar();
  rodar(ctx, [&]() -> net::awaitable<void> {
    auto host = co_await entrar(id(987654321));
    auto viewer = co_await entrar();
    auto intruso = co_await entrar();
    // The plain ASSERT macros of gtest end in `return`, which a coroutine does not allow, so this
    // macro guards the dereferences below.
    QOR_CO_EXIGIR(host && viewer && intruso);
    EXPECT_EQ(host->s.assigned_id, id(987654321));
    EXPECT_NE(viewer->s.assigned_id, host->s.assigned_id);
    EXPECT_NE(intruso->s.assigned_id, viewer->s.assigned_id);
    EXPECT_TRUE(host->s.presenca);
    EXPECT_EQ(host->s.rendezvous, servidor->rendezvous());
    EXPECT_EQ(host->s.relay, servidor->relay());
    EXPECT_FALSE(host->s.rendezvous_v6);

    EXPECT_TRUE(viewer->s.pedir_conexao(host->s.assigned_id, {proto::CodecKind::H264}));
    auto pedido = co_await proximo<transport::evento::ConnectionRequest>(host->eventos);
    QOR_CO_EXIGIR(pedido);
    EXPECT_EQ(pedido->from, viewer->s.assigned_id);
    // The viewer passes no address when it asks; the host sees the loopback one that the viewer
    // connected from.
    EXPECT_EQ(pedido->from_addr, proto::EnderecoIp::from_str("127.0.0.1"));
    // A rendezvous was announced, so the client offers QUIC first.
    EXPECT_EQ(pedido->transportes,
              (std::vector<proto::TransportKind>{proto::TransportKind::Quic, proto::TransportKind::Webrtc}));
    EXPECT_EQ(pedido->codecs, std::vector<proto::CodecKind>{proto::CodecKind::H264});

    EXPECT_TRUE(host->s.responder(pedido->session, true));
    auto resposta = co_await proximo<transport::evento::ConnectionResponse>(viewer->eventos);
    QOR_CO_EXIGIR(resposta);
    EXPECT_EQ(resposta->session, pedido->session);
    EXPECT_TRUE(resposta->accepted);
    // Both ends must hold the same relay token byte for byte. The resume tokens are only checked
    // for presence here; the test of the dropped host uses one.
    auto do_host = host->s.token_de_relay(pedido->session);
    auto do_viewer = viewer->s.token_de_relay(pedido->session);
    EXPECT_TRUE(do_host && do_viewer && std::ranges::equal(do_host->bytes(), do_viewer->bytes()));
    EXPECT_TRUE(host->s.token_de_retomada(pedido->session));
    EXPECT_TRUE(viewer->s.token_de_retomada(pedido->session));

    // The two directions carry different payloads, so a message echoed to its own sender could not
    // pass for the other side's.
    proto::RelayPayload ida{proto::RelayPayload::PunchNow{1}};
    EXPECT_TRUE(viewer->s.enviar_relay(pedido->session, ida));
    auto r1 = co_await proximo<transport::evento::Relay>(host->eventos);
    EXPECT_TRUE(r1 && r1->payload == ida);
    proto::RelayPayload volta{proto::RelayPayload::QuicDesistiu{}};
    EXPECT_TRUE(host->s.enviar_relay(pedido->session, volta));
    auto r2 = co_await proximo<transport::evento::Relay>(viewer->eventos);
    EXPECT_TRUE(r2 && r2->payload == volta);

    // A third client's relay is refused and reaches nobody.
    EXPECT_TRUE(intruso->s.enviar_relay(pedido->session, ida));
    // The refusal goes to the sender. The code is the same one a wrong resume token gets, so the
    // detail text is what shows the reason.
    auto e = co_await proximo<transport::evento::Error>(intruso->eventos);
    EXPECT_TRUE(e && e->code == proto::ErrorCode::UnknownSession && e->detail == "remetente não pertence à sessão");
    EXPECT_TRUE(co_await nada_alem_do_pong(host->s, host->eventos));

    // The viewer hangs up and the host is the one told, with Requested as the reason.
    EXPECT_TRUE(viewer->s.desconectar(pedido->session));
    auto fim = co_await proximo<transport::evento::SessionClosed>(host->eventos);
    EXPECT_TRUE(fim && fim->reason == proto::CloseReason::Requested);
  });
}

// Calls abrir_sinalizacao directly for the second client, because entrar would turn the refusal
// expected here into a test failure.
TEST_F(ServidorTest, IdJaOnlineERecusadoSemDerrubarQuemOTem) {
  iniciar();
  rodar(ctx, [&]() -> net::awaitable<void> {
    auto primeiro = co_await entrar(id(123123123));
    QOR_CO_EXIGIR(primeiro);
    auto r = co_await transport::abrir_sinalizacao(id(123123123), url(), std::nullopt, std::nullopt);
    EXPECT_FALSE(r);
    if (!r) {
      // The client's error is a variant, and get_if gives null for its other alternatives, such as
      // a failure to connect. That keeps an unrelated error from passing as a refusal by the
      // server.
      auto* e = std::get_if<transport::erro::ErroDoServidor>(&r.error().variante());
      EXPECT_TRUE(e && e->code == "id_taken" && e->detail == "registro recusado") << r.error().texto();
    }
    // The first holder of the id still gets an answer, and nothing about the refused attempt
    // reached it before that.
    EXPECT_TRUE(co_await nada_alem_do_pong(primeiro->s, primeiro->eventos));
  });
}

// A refusal gives the viewer two events in a fixed order: the response with `accepted` false, then
// the close with Rejected. Reading both also leaves the queue empty for the error checks that
// follow.
TEST_F(ServidorTest, RecusaDoHostChegaComoRespostaEFechamentoRejected) {
  iniciar();
  rodar(ctx, [&]() -> net::awaitable<void> {
    auto host = co_await entrar();
    auto viewer = co_await entrar();
    QOR_CO_EXIGIR(host && viewer);
    EXPECT_TRUE(viewer->s.pedir_conexao(host->s.assigned_id, {}));
    auto pedido = co_await proximo<transport::evento::ConnectionRequest>(host->eventos);
    QOR_CO_EXIGIR(pedido);
    EXPECT_TRUE(host->s.responder(pedido->session, false));
    auto resposta = co_await proximo<transport::evento::ConnectionResponse>(viewer->eventos);
    EXPECT_TRUE(resposta && !resposta->accepted);
    auto fim = co_await proximo<transport::evento::SessionClosed>(viewer->eventos);
    EXPECT_TRUE(fim && fim->reason == proto::CloseReason::Rejected);

    // Offline target, and the account requests of a server without accounts.
    EXPECT_TRUE(viewer->s.pedir_conexao(id(555555555), {}));
    auto off = co_await proximo<transport::evento::Error>(viewer->eventos);
    EXPECT_TRUE(off && off->code == proto::ErrorCode::PeerOffline);
    EXPECT_TRUE(viewer->s.enviar(proto::ClientMessage{
        proto::ClientMessage::Login{"a@exemplo.com", proto::TextoSecreto("senha"), std::nullopt}}));
    auto sem_contas = co_await proximo<transport::evento::Error>(viewer->eventos);
    EXPECT_TRUE(sem_contas && sem_contas->code != proto::ErrorCode::UnknownSession &&
                sem_contas->detail == "este servidor não tem contas");
  });
}

// The host drops twice: it comes back inside the grace the first time and stays away the second.
// The viewer stays connected throughout and sees each change as an event.
TEST_F(ServidorTest, HostQueCaiSuspendeVoltaComOTokenENaoVoltaPassadaACarencia) {
  iniciar();
  rodar(ctx, [&]() -> net::awaitable<void> {
    auto viewer = co_await entrar();
    auto host = co_await entrar(id(987654321));
    QOR_CO_EXIGIR(viewer && host);
    EXPECT_TRUE(viewer->s.pedir_conexao(host->s.assigned_id, {}));
    auto pedido = co_await proximo<transport::evento::ConnectionRequest>(host->eventos);
    QOR_CO_EXIGIR(pedido);
    // Kept in a local because the session outlives this host connection and is named again by two
    // later ones.
    auto sessao = pedido->session;
    EXPECT_TRUE(host->s.responder(sessao, true));
    auto respondida = co_await proximo<transport::evento::ConnectionResponse>(viewer->eventos);
    QOR_CO_EXIGIR(respondida);
    // Taken while the first host object still has it; the clients that reconnect start without a
    // token and are handed this copy.
    auto token = host->s.token_de_retomada(sessao);
    QOR_CO_EXIGIR(token);

    // The host dies: its client ends as soon as an event finds no reader.
    host->eventos = ReceptorDeSinalizacao{};
    // This relay is the event that finds no reader. It is what makes the host's client end, so the
    // suspension follows from it.
    EXPECT_TRUE(viewer->s.enviar_relay(sessao, proto::RelayPayload{proto::RelayPayload::PunchNow{1}}));
    auto suspensa = co_await proximo<transport::evento::SessionSuspended>(viewer->eventos);
    // The 1 is the `carencia` of one second set in base(), as announced to the peer left waiting.
    EXPECT_TRUE(suspensa && suspensa->session == sessao && suspensa->segundos == 1);

    // Has to happen within that second, and under the same id the host had before.
    auto de_volta = co_await entrar(id(987654321));
    QOR_CO_EXIGIR(de_volta);
    // A wrong token is refused without using up the session: the right one still works on the same
    // connection straight after.
    EXPECT_TRUE(de_volta->s.retomar(sessao, proto::TextoSecreto(std::string(32, 'f'))));
    auto ruim = co_await proximo<transport::evento::Error>(de_volta->eventos);
    EXPECT_TRUE(ruim && ruim->code == proto::ErrorCode::UnknownSession);
    EXPECT_TRUE(de_volta->s.retomar(sessao, *token));
    auto retomada = co_await proximo<transport::evento::Resumed>(de_volta->eventos);
    // Each side learns of the resumption through its own event, Resumed for the one that returned
    // and PeerResumed for the one that waited.
    EXPECT_TRUE(retomada && retomada->outro == viewer->s.assigned_id);
    auto voltou = co_await proximo<transport::evento::PeerResumed>(viewer->eventos);
    EXPECT_TRUE(voltou && voltou->outro == id(987654321));
    // The new connection holds a relay token again, although it never saw the original accept.
    EXPECT_TRUE(de_volta->s.token_de_relay(sessao));

    // It dies again and stays away: the grace runs out.
    de_volta->eventos = ReceptorDeSinalizacao{};
    EXPECT_TRUE(viewer->s.enviar_relay(sessao, proto::RelayPayload{proto::RelayPayload::PunchNow{2}}));
    auto suspensa_de_novo = co_await proximo<transport::evento::SessionSuspended>(viewer->eventos);
    QOR_CO_EXIGIR(suspensa_de_novo);
    // Arrives about one second after the suspension, when a sweep finds the grace over; proximo's
    // 5 s leave room for that.
    auto fim = co_await proximo<transport::evento::SessionClosed>(viewer->eventos);
    EXPECT_TRUE(fim && fim->session == sessao && fim->reason == proto::CloseReason::PeerGone);

    auto tarde = co_await entrar(id(987654321));
    QOR_CO_EXIGIR(tarde);
    // The token that worked before is refused now, because the session it belonged to was closed.
    EXPECT_TRUE(tarde->s.retomar(sessao, *token));
    auto nada = co_await proximo<transport::evento::Error>(tarde->eventos);
    EXPECT_TRUE(nada && nada->code == proto::ErrorCode::UnknownSession);
  });
}

// Two clients are needed because each limit ends the connection that breaks it.
TEST_F(ServidorTest, QuadroAlemDoLimiteEExcessoDeTaxaEncerramAConexao) {
  auto cfg = base();
  // The relay below carries 4096 characters of payload alone, twice this cap, so the rest of the
  // message does not matter to the result.
  cfg.maximo_da_mensagem = 2048;
  // Of the three presence queries sent below, the first 2 are answered and the third is refused.
  cfg.registro.limites.presence = {2, 0.001};
  iniciar(std::move(cfg));
  rodar(ctx, [&]() -> net::awaitable<void> {
    auto a = co_await entrar();
    auto b = co_await entrar();
    QOR_CO_EXIGIR(a && b);
    // Over the frame cap: the server reads no further and drops the connection.
    EXPECT_TRUE(a->s.enviar(proto::ClientMessage{proto::ClientMessage::Relay{proto::SessionId{1}, texto(std::string(4096, 'x'))}}));
    EXPECT_TRUE(co_await proximo<transport::evento::Disconnected>(a->eventos));

    // Over its rate: the rate-limit error, then the end.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(b->s.anunciar_presenca({b->s.assigned_id}));
    EXPECT_TRUE(co_await proximo<transport::evento::Presenca>(b->eventos));
    EXPECT_TRUE(co_await proximo<transport::evento::Presenca>(b->eventos));
    auto e = co_await proximo<transport::evento::Error>(b->eventos);
    EXPECT_TRUE(e && e->code == proto::ErrorCode::RateLimited &&
                e->detail == "limite de taxa excedido para Presence; tente de novo em ~10s");
    EXPECT_TRUE(co_await proximo<transport::evento::Disconnected>(b->eventos));
  });
}

// A connection that never finishes the upgrade, and one that upgrades but
// never says hello, are both dropped at their deadline.
TEST_F(ServidorTest, QuemNaoTerminaOUpgradeOuNaoMandaHelloCaiNoPrazo) {
  auto cfg = base();
  // Short deadlines, one for each round of the loop below: the first round never sends an upgrade,
  // the second completes it and then stays silent.
  cfg.prazo_do_handshake = 200ms;
  cfg.prazo_do_hello = 200ms;
  iniciar(std::move(cfg));
  rodar(ctx, [&]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    // A raw TCP socket is used because the real client would go through the upgrade and the hello
    // by itself.
    auto destino = net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), servidor->endereco().porta);
    const std::string upgrade =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    for (bool com_upgrade : {false, true}) {
      SCOPED_TRACE(com_upgrade ? "sem hello" : "sem upgrade");
      net::ip::tcp::socket s(ex);
      // as_tuple hands errors back as values, so a refused connection or a closed one does not
      // throw out of the test body.
      auto [ec] = co_await s.async_connect(destino, net::as_tuple(net::use_awaitable));
      EXPECT_FALSE(ec);
      if (com_upgrade) co_await net::async_write(s, net::buffer(upgrade), net::as_tuple(net::use_awaitable));
      // Whatever the server answers (the 101), the connection then ends.
      auto inicio = std::chrono::steady_clock::now();
      std::string recebido;
      for (;;) {
        char b[512];
        auto [er, n] = co_await s.async_read_some(net::buffer(b), net::as_tuple(net::use_awaitable));
        // The server's close shows up as end of file or as a reset, and either one ends the loop.
        if (er) break;
        recebido.append(b, n);
      }
      // The deadline is 200 ms; 5 s is slack for a slow machine and still proves that the server
      // closed on its own.
      EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);
      // Only the round that sent the upgrade may see a 101. The other round may receive anything
      // else, or nothing.
      EXPECT_EQ(recebido.starts_with("HTTP/1.1 101"), com_upgrade) << recebido;
    }
  });
}

TEST_F(ServidorTest, PortaEmUsoDaOTextoDoSistema) {
  iniciar();
  auto cfg = base();
  // The port the running server was given, so the second bind is certain to clash with it.
  cfg.endereco = servidor->endereco();
  auto outro = ServidorDeSinalizacao::iniciar(ctx, cfg);
  ASSERT_FALSE(outro);
  EXPECT_EQ(outro.error().tipo, ErroDoServidor::Tipo::Escuta);
  // Built from the same system error, so the comparison does not depend on the wording or language
  // of the platform.
  EXPECT_EQ(outro.error().texto(), std::error_code(EADDRINUSE, std::system_category()).message());

  // The whole line is pinned, field names and order included. The ICE test reads its URL out of a
  // line that starts the same way.
  EXPECT_EQ(servidor->linha_de_escuta(), "escutando ws://" + servidor->endereco().para_texto() +
                                             " rendezvous=" + servidor->rendezvous()->para_texto() +
                                             " relay=" + servidor->relay()->para_texto());
}

// A self-signed certificate for 127.0.0.1, as PEM files.
CertificadoTls gerar_certificado(const std::filesystem::path& pasta) {
  EVP_PKEY* chave = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // X.509 counts versions from zero, so 2 means version 3, the one that allows the extension added
  // below.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Valid from an hour ago, so a small clock difference does not make it a certificate of the
  // future, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, chave);
  X509_NAME* nome = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Issuer equal to subject is what makes it self-signed.
  X509_set_issuer_name(x, nome);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  // The client connects by IP address, and such a name is matched against the IP entry here.
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  X509_add_ext(x, san, -1);
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(san);
  // The signature covers every field set above, so signing comes last.
  X509_sign(x, chave, EVP_sha256());
  CertificadoTls c{pasta / "servidor.pem", pasta / "servidor.key"};
  BIO* b = BIO_new_file(c.certificado.c_str(), "w");
  PEM_write_bio_X509(b, x);
  // Freeing the BIO flushes and closes the file; until then the server might read an incomplete
  // one.
  BIO_free(b);
  b = BIO_new_file(c.chave.c_str(), "w");
  // No cipher is given, so the key is written unencrypted and loads without a passphrase.
  PEM_write_bio_PrivateKey(b, chave, nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(b);
  X509_free(x);
  EVP_PKEY_free(chave);
  return c;
}

TEST_F(ServidorTest, ComCertificadoFalaWssECertificadoRuimNaoSobe) {
  auto pasta = std::filesystem::temp_directory_path() /
               ("qor-signal-tls-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::filesystem::create_directories(pasta);
  auto cert = gerar_certificado(pasta);

  auto ruim = base();
  // Only the certificate path is wrong. The key file exists, which ties the failure to the missing
  // certificate.
  ruim.tls = CertificadoTls{pasta / "nao-existe.pem", cert.chave};
  auto r = ServidorDeSinalizacao::iniciar(ctx, ruim);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().tipo, ErroDoServidor::Tipo::Tls);

  auto cfg = base();
  cfg.tls = cert;
  iniciar(cfg);
  EXPECT_TRUE(servidor->linha_de_escuta().starts_with("escutando wss://127.0.0.1:"));
  rodar(ctx, [&]() -> net::awaitable<void> {
    // The client is given the server's own certificate, since no system authority vouches for a
    // self-signed one.
    auto r = co_await transport::abrir_sinalizacao(std::nullopt, "wss://" + servidor->endereco().para_texto() + "/",
                                                   cert.certificado, std::nullopt);
    EXPECT_TRUE(r) << (r ? "" : r.error().texto());
    if (r) {
      // One round trip after the hello shows that messages flow both ways over TLS.
      EXPECT_TRUE(co_await nada_alem_do_pong(r->first, r->second));
    }
  });
  std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace qor::signal

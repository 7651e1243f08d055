// The registry driven directly, with a fake clock: the session lifecycle,
// the refusals and the session log. The same paths over real WebSocket
// clients are in servidor_de_sinalizacao_test.cpp.
#include "qor-signal/registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"

namespace qor::signal {
namespace {

using namespace std::chrono_literals;
using proto::ClientMessage;
using proto::ServerMessage;

// Output that keeps messages in arrival order instead of sending them. Tests take them from the
// front, so a message left unread by one step makes the next `tirar` fail on the wrong type.
struct SaidaAnotada final : SaidaDaConexao {
  std::deque<ServerMessage> recebidas;
  bool encerrada = false;
  void enviar(const ServerMessage& m) override { recebidas.push_back(m); }
  void encerrar() override { encerrada = true; }

  // Takes the oldest message and requires it to be a T. An empty queue or another type records a
  // failure but does not stop the test: a default T comes back, and later checks on it may fail as
  // well. A message of the wrong type has already been removed by then. The checks are EXPECT
  // because gtest's ASSERT macros need a function returning void.
  template <class T>
  T tirar() {
    EXPECT_FALSE(recebidas.empty()) << "nenhuma mensagem";
    if (recebidas.empty()) return T{};
    auto m = std::move(recebidas.front());
    recebidas.pop_front();
    auto* v = std::get_if<T>(&m.v);
    EXPECT_NE(v, nullptr) << "veio outra mensagem, índice " << m.v.index();
    return v ? *v : T{};
  }
  ServerMessage::Error erro() { return tirar<ServerMessage::Error>(); }
};

// Keeps the records of ended sessions in the order they were written; the tests check its size
// too, so a session logged twice would show.
struct RegistroAnotado final : RegistroDeSessoes {
  std::vector<SessaoRegistrada> sessoes;
  void anotar(const SessaoRegistrada& s) override { sessoes.push_back(s); }
};

struct RelayAnotado final : TokensDoRelay {
  std::vector<std::string> autorizados;
  std::uint8_t proximo = 0;
  proto::TokenDeRelay emitir() override {
    proto::TokenDeRelay t;
    // The counter goes up before it is written, so the first token carries 1. A uint8_t comes
    // round again after 256 tokens, far more than one test opens.
    t.bytes_mut()[7] = ++proximo;
    autorizados.push_back(proto::texto_do_token_de_relay(t).texto());
    return t;
  }
  void revogar(const proto::TokenDeRelay& t) override {
    // Removes by text; a token that is not in the list changes nothing, so revoking twice would go
    // unnoticed here.
    std::erase(autorizados, proto::texto_do_token_de_relay(t).texto());
  }
};

// Dereferences the result without checking it, so pass only values that `novo` accepts; `ip` below
// has the same rule for its text.
proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }
proto::EnderecoIp ip(const char* t) { return *proto::EnderecoIp::from_str(t); }
json::Valor texto(const char* t) { return json::Valor{std::string(t)}; }

// One simulated client. The output is shared with the registry, so a test can still read what was
// sent after the connection is closed. `peer` holds a real ID only once `registrar` has filled it
// in.
struct Cliente {
  IdDaConexao conexao = 0;
  std::shared_ptr<SaidaAnotada> saida = std::make_shared<SaidaAnotada>();
  proto::PeerId peer;
};

// Fixture with two separate fake clocks: `agora` drives rates and the grace, `segundos_unix`
// drives the session log. Moving one does not move the other, so a test must advance the one its
// check depends on.
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() : registry(config()) {
    registry.com_registro(log);
    registry.com_relay(relay);
  }
  ConfigDoRegistro config() {
    ConfigDoRegistro c;
    // The grace the suspension tests count against: closed at 60 s, still waiting at 59 s.
    c.carencia = 60s;
    // Reads the member at each call, so a test that changes `segundos_unix` halfway is seen at
    // once. Registries that tests build from this config share the clock, but have no log or relay
    // attached.
    c.relogio_unix = [this] { return segundos_unix; };
    return c;
  }

  // Opens a connection without a hello, for tests of what happens before registration.
  Cliente abrir(const char* endereco = "192.0.2.10") {
    Cliente c;
    c.conexao = registry.abrir_conexao(ip(endereco), ServicosAnunciados{}, c.saida, agora);
    return c;
  }
  // Opens, says hello and takes the welcome, leaving the queue empty for the test. The ID comes
  // from the welcome rather than from `desejado`, since without a wish the registry draws one.
  // `retomada` matters per pair: if either end passes false, the session cannot be resumed.
  Cliente registrar(std::optional<proto::PeerId> desejado, bool retomada = true, const char* endereco = "192.0.2.10") {
    auto c = abrir(endereco);
    registry.receber(c.conexao, ClientMessage{ClientMessage::Hello{1, desejado, std::nullopt, retomada}}, agora);
    c.peer = c.saida->tirar<ServerMessage::Welcome>().assigned_id;
    return c;
  }
  void enviar(const Cliente& c, auto corpo) { registry.receber(c.conexao, ClientMessage{std::move(corpo)}, agora); }

  // A viewer asks, the host accepts: the session's number and both resume tokens.
  struct Aceita {
    proto::SessionId sessao;
    proto::TextoSecreto token_do_viewer, token_do_host, token_de_relay;
  };
  // Runs the whole handshake and consumes both messages it causes, so the two queues end as they
  // began. They must be empty on entry, or `tirar` would take an older message. The host's resume
  // token travels in the request and the viewer's in the response.
  Aceita aceitar(Cliente& viewer, Cliente& host) {
    enviar(viewer, ClientMessage::Connect{host.peer, {proto::TransportKind::Quic}, {proto::CodecKind::H264}});
    auto pedido = host.saida->tirar<ServerMessage::ConnectionRequest>();
    enviar(host, ClientMessage::Respond{pedido.session, true});
    auto resposta = viewer.saida->tirar<ServerMessage::ConnectionResponse>();
    EXPECT_TRUE(resposta.accepted);
    EXPECT_EQ(resposta.relay_token, pedido.relay_token);
    // When resumption was not declared by both ends the tokens are absent and become empty texts,
    // which a later test checks for.
    return {pedido.session, resposta.retomada.value_or(proto::TextoSecreto{}),
            pedido.retomada.value_or(proto::TextoSecreto{}), pedido.relay_token.value_or(proto::TextoSecreto{})};
  }

  Instante agora = Instante{} + 1h;
  std::uint64_t segundos_unix = 1'800'000'000;
  std::shared_ptr<RegistroAnotado> log = std::make_shared<RegistroAnotado>();
  std::shared_ptr<RelayAnotado> relay = std::make_shared<RelayAnotado>();
  // Declared last, so it is built after the log and relay it receives and destroyed before
  // `segundos_unix`, which its clock function reads.
  Registry registry;
};

// An ID belongs to one live connection at a time. The second claimant is refused and ended, while
// the holder is untouched.
TEST_F(RegistryTest, OHelloRegistraOIdPedidoOuSorteiaUmLivreERecusaUmIdJaOnline) {
  auto a = registrar(id(123456789));
  EXPECT_EQ(a.peer, id(123456789));
  auto b = registrar(std::nullopt);
  EXPECT_NE(b.peer, a.peer);

  auto c = abrir();
  enviar(c, ClientMessage::Hello{1, id(123456789), std::nullopt, true});
  auto e = c.saida->erro();
  EXPECT_EQ(e.code, proto::ErrorCode::IdTaken);
  EXPECT_EQ(e.detail, "registro recusado");
  EXPECT_TRUE(c.saida->encerrada);
  EXPECT_FALSE(a.saida->encerrada);  // the holder keeps its ID
  // Only `a` and `b` count; the refused connection never became a peer.
  EXPECT_EQ(registry.peers_online(), 2u);

  // Once the holder's connection is gone the ID is free again.
  registry.fechar_conexao(a.conexao, agora);
  // The clock has not moved since the close: the grace protects sessions, not the ID, which can be
  // taken again immediately.
  EXPECT_EQ(registrar(id(123456789)).peer, id(123456789));
}

// The same kinds of refusal before and after the hello: before it they end the connection, after
// it they leave it open.
TEST_F(RegistryTest, RecusasDoRegistroETextosDaTabela) {
  struct Caso {
    const char* nome;
    ClientMessage primeira;
    proto::ErrorCode codigo;
    const char* texto;
    bool encerra;
  };
  const Caso casos[] = {
      {"versão 2", ClientMessage{ClientMessage::Hello{2, std::nullopt, std::nullopt, true}},
       proto::ErrorCode::UnsupportedVersion, "registro recusado", true},
      {"ping antes do hello", ClientMessage{ClientMessage::Ping{}}, proto::ErrorCode::BadHandshake,
       "primeira mensagem deve ser Hello", true},
  };
  // Each case needs its own connection, because the refusal ends it.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto c = abrir();
    registry.receber(c.conexao, caso.primeira, agora);
    auto e = c.saida->erro();
    EXPECT_EQ(e.code, caso.codigo);
    EXPECT_EQ(e.detail, caso.texto);
    EXPECT_EQ(c.saida->encerrada, caso.encerra);
  }

  auto c = abrir();
  // Before the hello an unreadable frame is answered like a wrong first message; after it, further
  // down, the code is MalformedMessage and the connection stays.
  registry.ilegivel(c.conexao);
  EXPECT_EQ(c.saida->erro().detail, "primeira mensagem deve ser Hello");
  EXPECT_TRUE(c.saida->encerrada);

  // After the hello: refusals that keep the connection.
  auto r = registrar(std::nullopt);
  using proto::ErrorCode;
  struct Depois {
    ClientMessage mensagem;
    ErrorCode codigo;
    const char* texto;
  };
  const Depois depois[] = {
      {ClientMessage{ClientMessage::Hello{1, std::nullopt, std::nullopt, true}}, ErrorCode::BadHandshake,
       "Hello já recebido"},
      {ClientMessage{ClientMessage::Login{"a@b.c", proto::TextoSecreto("x"), std::nullopt}}, ErrorCode::BadHandshake,
       "este servidor não tem contas"},
      {ClientMessage{ClientMessage::Enroll{proto::TextoSecreto("t"), "pc"}}, ErrorCode::BadHandshake,
       "este servidor não tem contas"},
      {ClientMessage{ClientMessage::Connect{id(999999999), {}, {}}}, ErrorCode::PeerOffline, "peer não está online"},
      {ClientMessage{ClientMessage::Connect{r.peer, {}, {}}}, ErrorCode::PeerOffline,
       "não é possível conectar em si mesmo"},
      {ClientMessage{ClientMessage::Relay{proto::SessionId{77}, {}}}, ErrorCode::UnknownSession,
       "sessão desconhecida"},
      {ClientMessage{ClientMessage::Respond{proto::SessionId{77}, true}}, ErrorCode::UnknownSession,
       "sessão desconhecida"},
      {ClientMessage{ClientMessage::Disconnect{proto::SessionId{77}}}, ErrorCode::UnknownSession,
       "sessão desconhecida"},
      {ClientMessage{ClientMessage::Resume{proto::SessionId{77}, proto::TextoSecreto("00")}},
       ErrorCode::UnknownSession, "não há sessão a retomar"},
  };
  // All rows run in turn on the single connection `r`. That works only while each refusal keeps it
  // open and queues exactly one message. Session 77 is unknown because this registry has opened
  // none.
  for (const auto& caso : depois) {
    SCOPED_TRACE(caso.texto);
    registry.receber(r.conexao, caso.mensagem, agora);
    auto e = r.saida->erro();
    EXPECT_EQ(e.detail, caso.texto);
    EXPECT_EQ(e.code, caso.codigo);
  }
  registry.ilegivel(r.conexao);
  EXPECT_EQ(r.saida->erro().code, proto::ErrorCode::MalformedMessage);
  EXPECT_FALSE(r.saida->encerrada);
  // Proves that no refusal above sent a second message.
  EXPECT_TRUE(r.saida->recebidas.empty());
}

TEST_F(RegistryTest, PingPresencaELoginSemContas) {
  auto a = registrar(id(111111111));
  auto b = registrar(id(222222222));
  enviar(a, ClientMessage::Ping{});
  a.saida->tirar<ServerMessage::Pong>();

  // In the request's order, only the first 32 looked up.
  std::vector<proto::PeerId> alvos{id(222222222), id(333333333), id(111111111)};
  // 333333333 is offline and drops out, while the asker's own ID, 111111111, counts as online: the
  // answer is 222222222, 111111111.
  enviar(a, ClientMessage::Presence{alvos});
  EXPECT_THAT(a.saida->tirar<ServerMessage::Presence>().online, ::testing::ElementsAre(id(222222222), id(111111111)));
  std::vector<proto::PeerId> muitos(32, id(333333333));
  muitos.push_back(id(222222222));
  // Thirty-two offline IDs fill the limit, so the online one in 33rd place is never looked up. The
  // limit counts IDs asked, repeats included, not IDs found.
  enviar(a, ClientMessage::Presence{muitos});
  EXPECT_TRUE(a.saida->tirar<ServerMessage::Presence>().online.empty());

  enviar(a, ClientMessage::Login{"a@b.c", proto::TextoSecreto("senha"), std::nullopt});
  auto e = a.saida->erro();
  EXPECT_NE(e.code, proto::ErrorCode::UnknownSession);
}

TEST_F(RegistryTest, PedidoAceitoNumeraASessaoEnviaOsTokensERepassaSoEntreOsMembros) {
  auto viewer = registrar(std::nullopt, true, "198.51.100.4");
  auto host = registrar(id(987654321));
  auto intruso = registrar(std::nullopt);

  enviar(viewer, ClientMessage::Connect{host.peer, {proto::TransportKind::Quic, proto::TransportKind::Webrtc},
                                         {proto::CodecKind::H264}});
  auto pedido = host.saida->tirar<ServerMessage::ConnectionRequest>();
  // Numbering starts at 1 in each new registry.
  EXPECT_EQ(pedido.session.valor, 1u);
  EXPECT_EQ(pedido.from, viewer.peer);
  // The address the host sees is the one the viewer's connection was opened from.
  EXPECT_EQ(pedido.from_addr, ip("198.51.100.4"));
  EXPECT_THAT(pedido.transportes, ::testing::ElementsAre(proto::TransportKind::Quic, proto::TransportKind::Webrtc));
  EXPECT_THAT(pedido.codecs, ::testing::ElementsAre(proto::CodecKind::H264));
  ASSERT_TRUE(pedido.relay_token && pedido.retomada);
  EXPECT_TRUE(proto::ler_token_de_relay(*pedido.relay_token));
  EXPECT_EQ(pedido.retomada->texto().size(), 32u);
  // The token sent to the members is the same one the relay was told to serve, and it is issued
  // with the request, before the host answers.
  EXPECT_EQ(relay->autorizados, std::vector<std::string>{pedido.relay_token->texto()});

  // Before the answer: only the target answers, nobody relays.
  enviar(viewer, ClientMessage::Respond{pedido.session, true});
  // The error goes to whoever sent the message, and the session stays pending: the host can still
  // accept it below.
  EXPECT_EQ(viewer.saida->erro().detail, "apenas o alvo pode responder");
  enviar(viewer, ClientMessage::Relay{pedido.session, json::Valor{1.0}});
  EXPECT_EQ(viewer.saida->erro().detail, "sessão ainda não foi aceita");

  enviar(host, ClientMessage::Respond{pedido.session, true});
  auto resposta = viewer.saida->tirar<ServerMessage::ConnectionResponse>();
  EXPECT_TRUE(resposta.accepted);
  EXPECT_EQ(resposta.relay_token, pedido.relay_token);
  ASSERT_TRUE(resposta.retomada);
  // Each end gets its own resume token, so the token alone tells which member is coming back.
  EXPECT_NE(resposta.retomada, pedido.retomada);

  json::Valor payload{json::Valor::Objeto{{"kind", texto("punch_now")}, {"round", json::Valor{std::uint64_t{2}}}}};
  enviar(viewer, ClientMessage::Relay{pedido.session, payload});
  // The nested payload must arrive equal to what was sent; the registry passes it on unchanged.
  EXPECT_EQ(host.saida->tirar<ServerMessage::Relay>().payload, payload);
  enviar(host, ClientMessage::Relay{pedido.session, texto("volta")});
  EXPECT_EQ(viewer.saida->tirar<ServerMessage::Relay>().payload, texto("volta"));

  // A third connection reaches neither member.
  enviar(intruso, ClientMessage::Relay{pedido.session, texto("intruso")});
  EXPECT_EQ(intruso.saida->erro().detail, "remetente não pertence à sessão");
  enviar(intruso, ClientMessage::Disconnect{pedido.session});
  EXPECT_EQ(intruso.saida->erro().detail, "remetente não pertence à sessão");
  // The outsider's disconnect did not end the session either: that would have queued a
  // SessionClosed for the members.
  EXPECT_TRUE(host.saida->recebidas.empty());
  EXPECT_TRUE(viewer.saida->recebidas.empty());

  // The next session gets the next number.
  enviar(intruso, ClientMessage::Connect{host.peer, {}, {}});
  // A host already in an accepted session can still be asked for another.
  EXPECT_EQ(host.saida->tirar<ServerMessage::ConnectionRequest>().session.valor, 2u);
}

TEST_F(RegistryTest, RecusaDoAlvoFechaASessaoComoRejectedEAnotaRecusada) {
  auto viewer = registrar(std::nullopt, true, "198.51.100.4");
  auto host = registrar(std::nullopt);
  enviar(viewer, ClientMessage::Connect{host.peer, {}, {}});
  auto pedido = host.saida->tirar<ServerMessage::ConnectionRequest>();
  // Only the Unix clock moves: the logged duration is 1,800,000,005 - 1,800,000,000 = 5 seconds,
  // whatever `agora` says.
  segundos_unix += 5;
  enviar(host, ClientMessage::Respond{pedido.session, false});
  auto resposta = viewer.saida->tirar<ServerMessage::ConnectionResponse>();
  EXPECT_FALSE(resposta.accepted);
  EXPECT_FALSE(resposta.retomada);
  // The viewer gets two messages in this order: the negative response, then the close.
  EXPECT_EQ(viewer.saida->tirar<ServerMessage::SessionClosed>().reason, proto::CloseReason::Rejected);
  EXPECT_EQ(registry.sessoes(), 0u);
  EXPECT_TRUE(relay->autorizados.empty());

  ASSERT_EQ(log->sessoes.size(), 1u);
  const auto& r = log->sessoes[0];
  EXPECT_EQ(r.sessao, pedido.session.valor);
  EXPECT_EQ(r.de, viewer.peer);
  EXPECT_EQ(r.para, host.peer);
  EXPECT_EQ(r.ip_de, ip("198.51.100.4"));
  EXPECT_EQ(r.inicio, 1'800'000'000u);
  EXPECT_EQ(r.segundos, 5u);
  EXPECT_FALSE(r.aceita);
  // The log has its own words for the end: "recusada" here where the client is told Rejected,
  // "normal" where it is told Requested.
  EXPECT_EQ(r.fim, "recusada");
}

TEST_F(RegistryTest, QuedaDoHostSuspendeERetomadaComOTokenCertoDevolveASessao) {
  auto viewer = registrar(std::nullopt);
  auto host = registrar(id(987654321));
  auto s = aceitar(viewer, host);

  // An accepted session whose two members declared resumption is suspended, not closed, and the
  // one who stays is told the whole grace.
  registry.fechar_conexao(host.conexao, agora);
  auto suspensa = viewer.saida->tirar<ServerMessage::SessionSuspended>();
  EXPECT_EQ(suspensa.session, s.sessao);
  EXPECT_EQ(suspensa.segundos, 60u);
  // Relays to the absent member go nowhere.
  enviar(viewer, ClientMessage::Relay{s.sessao, texto("perdido")});
  // A relay to an absent member brings no error and is not kept: after the resume below, the
  // host's first relay is "de novo", not "perdido".
  EXPECT_TRUE(viewer.saida->recebidas.empty());

  agora += 20s;
  // Coming back with the same ID restores nothing by itself; the session waits for the token.
  auto volta = registrar(id(987654321));
  // A wrong token, and the viewer's own connection with its token, resume nothing.
  enviar(volta, ClientMessage::Resume{s.sessao, proto::TextoSecreto(std::string(32, '0'))});
  EXPECT_EQ(volta.saida->erro().code, proto::ErrorCode::UnknownSession);
  // The token is the absent host's and correct, yet the viewer is refused because its connection
  // is already in the session.
  enviar(viewer, ClientMessage::Resume{s.sessao, s.token_do_host});
  EXPECT_EQ(viewer.saida->erro().detail, "não há sessão a retomar");

  enviar(volta, ClientMessage::Resume{s.sessao, s.token_do_host});
  auto r = volta.saida->tirar<ServerMessage::Resumed>();
  EXPECT_EQ(r.session, s.sessao);
  EXPECT_EQ(r.outro, viewer.peer);
  // The relay token survives the suspension, so both ends keep using the one they had.
  EXPECT_EQ(r.relay_token, s.token_de_relay);
  auto pr = viewer.saida->tirar<ServerMessage::PeerResumed>();
  EXPECT_EQ(pr.outro, id(987654321));

  // Relays pass again, and the grace no longer runs.
  enviar(viewer, ClientMessage::Relay{s.sessao, texto("de novo")});
  EXPECT_EQ(volta.saida->tirar<ServerMessage::Relay>().payload, texto("de novo"));
  // An hour is far past the 60 s grace; the session survives only because the resume cleared its
  // deadline.
  registry.varrer(agora + 1h);
  EXPECT_EQ(registry.sessoes(), 1u);

  enviar(volta, ClientMessage::Disconnect{s.sessao});
  EXPECT_EQ(viewer.saida->tirar<ServerMessage::SessionClosed>().reason, proto::CloseReason::Requested);
  // One record for the whole session: suspending and resuming write none.
  ASSERT_EQ(log->sessoes.size(), 1u);
  EXPECT_EQ(log->sessoes[0].fim, "normal");
  EXPECT_TRUE(log->sessoes[0].aceita);
}

TEST_F(RegistryTest, CarenciaEstouradaFechaComPeerGoneEOTokenVencidoNaoRetoma) {
  auto viewer = registrar(std::nullopt);
  auto host = registrar(std::nullopt);
  auto s = aceitar(viewer, host);
  registry.fechar_conexao(host.conexao, agora);
  viewer.saida->tirar<ServerMessage::SessionSuspended>();

  // The deadline itself counts as run out: at 59 s the session waits, at 60 s it closes. Nothing
  // closes it by time alone; `varrer` has to be called.
  registry.varrer(agora + 59s);
  EXPECT_TRUE(viewer.saida->recebidas.empty());
  registry.varrer(agora + 60s);
  auto fechada = viewer.saida->tirar<ServerMessage::SessionClosed>();
  EXPECT_EQ(fechada.session, s.sessao);
  EXPECT_EQ(fechada.reason, proto::CloseReason::PeerGone);
  ASSERT_EQ(log->sessoes.size(), 1u);
  EXPECT_EQ(log->sessoes[0].fim, "carencia_estourada");
  EXPECT_TRUE(relay->autorizados.empty());

  auto tarde = registrar(std::nullopt);
  enviar(tarde, ClientMessage::Resume{s.sessao, s.token_do_host});
  // The token was right, but it went with the session.
  EXPECT_EQ(tarde.saida->erro().code, proto::ErrorCode::UnknownSession);
}

// One member without resumption is enough: neither end gets a token, and a lost connection closes
// the session at once instead of suspending it.
TEST_F(RegistryTest, SemRetomadaDeclaradaAQuedaFechaNaHora) {
  auto viewer = registrar(std::nullopt, /*retomada=*/false);
  auto host = registrar(std::nullopt);
  auto s = aceitar(viewer, host);
  EXPECT_TRUE(s.token_do_host.empty());
  EXPECT_TRUE(s.token_do_viewer.empty());
  registry.fechar_conexao(viewer.conexao, agora);
  EXPECT_EQ(host.saida->tirar<ServerMessage::SessionClosed>().reason, proto::CloseReason::PeerGone);
  ASSERT_EQ(log->sessoes.size(), 1u);
  EXPECT_EQ(log->sessoes[0].fim, "peer_saiu");
}

// The grace runs from the first loss and the second does not extend it. The host leaves at 0 s, so
// the deadline is 60 s; the viewer leaves at 10 s and returns at 25 s, which leaves 60 - 25 = 35.
TEST_F(RegistryTest, QuemVoltaEnquantoOOutroAindaFaltaSabeQuantoResta) {
  auto viewer = registrar(std::nullopt);
  auto host = registrar(std::nullopt);
  auto s = aceitar(viewer, host);
  registry.fechar_conexao(host.conexao, agora);
  viewer.saida->tirar<ServerMessage::SessionSuspended>();
  agora += 10s;
  registry.fechar_conexao(viewer.conexao, agora);  // now both are away

  agora += 15s;
  auto v2 = registrar(std::nullopt);
  enviar(v2, ClientMessage::Resume{s.sessao, s.token_do_viewer});
  EXPECT_EQ(v2.saida->tirar<ServerMessage::Resumed>().outro, host.peer);
  EXPECT_EQ(v2.saida->tirar<ServerMessage::SessionSuspended>().segundos, 35u);

  auto h2 = registrar(std::nullopt);
  enviar(h2, ClientMessage::Resume{s.sessao, s.token_do_host});
  // The viewer came back without asking for its old ID, and the host is given the new one: a
  // resume replaces the member's ID in the session.
  EXPECT_EQ(h2.saida->tirar<ServerMessage::Resumed>().outro, v2.peer);
  EXPECT_EQ(v2.saida->tirar<ServerMessage::PeerResumed>().outro, h2.peer);
}

// Both ends declared resumption, but a session not yet accepted is never suspended: the host is
// told at once that the request is void.
TEST_F(RegistryTest, PedidoPendenteDeQuemCaiuFechaParaOOutro) {
  auto viewer = registrar(std::nullopt);
  auto host = registrar(std::nullopt);
  enviar(viewer, ClientMessage::Connect{host.peer, {}, {}});
  auto pedido = host.saida->tirar<ServerMessage::ConnectionRequest>();
  registry.fechar_conexao(viewer.conexao, agora);
  auto f = host.saida->tirar<ServerMessage::SessionClosed>();
  EXPECT_EQ(f.session, pedido.session);
  EXPECT_EQ(f.reason, proto::CloseReason::PeerGone);
}

TEST_F(RegistryTest, LimitesDeTaxaPorEnderecoRecusamEEncerram) {
  ConfigDoRegistro c = config();
  // At 0.001 per second a token takes 1,000 s to return and `agora` stands still, so the capacity
  // alone decides: two connections pass and the third is refused. The three pings below work the
  // same way.
  c.limites.conexoes_novas = {2, 0.001};
  c.limites.ping = {3, 0.001};
  Registry r(c);
  auto abrir_em = [&](const char* endereco) {
    Cliente cl;
    cl.conexao = r.abrir_conexao(ip(endereco), {}, cl.saida, agora);
    return cl;
  };
  auto a = abrir_em("203.0.113.1");
  auto b = abrir_em("203.0.113.1");
  auto c3 = abrir_em("203.0.113.1");
  EXPECT_TRUE(a.saida->recebidas.empty());
  EXPECT_EQ(c3.saida->erro().detail, "muitas conexões novas deste endereço; tente de novo em ~10s");
  EXPECT_TRUE(c3.saida->encerrada);
  // The refused connection is not counted among the open ones.
  EXPECT_EQ(r.conexoes(), 2u);
  EXPECT_TRUE(abrir_em("203.0.113.2").saida->recebidas.empty());  // another address is not held back

  r.receber(a.conexao, ClientMessage{ClientMessage::Hello{1, std::nullopt, std::nullopt, true}}, agora);
  a.saida->tirar<ServerMessage::Welcome>();
  r.receber(b.conexao, ClientMessage{ClientMessage::Hello{1, std::nullopt, std::nullopt, true}}, agora);
  b.saida->tirar<ServerMessage::Welcome>();
  // The address's pings are counted together.
  r.receber(a.conexao, ClientMessage{ClientMessage::Ping{}}, agora);
  r.receber(b.conexao, ClientMessage{ClientMessage::Ping{}}, agora);
  r.receber(a.conexao, ClientMessage{ClientMessage::Ping{}}, agora);
  // The fourth ping from the address, though only the second on `b`: a, b and a used up the three.
  // The sender of the excess ping is the one refused and ended.
  r.receber(b.conexao, ClientMessage{ClientMessage::Ping{}}, agora);
  a.saida->tirar<ServerMessage::Pong>();
  a.saida->tirar<ServerMessage::Pong>();
  b.saida->tirar<ServerMessage::Pong>();
  auto e = b.saida->erro();
  EXPECT_EQ(e.code, proto::ErrorCode::RateLimited);
  EXPECT_EQ(e.detail, "limite de taxa excedido para Ping; tente de novo em ~10s");
  EXPECT_TRUE(b.saida->encerrada);
}

// The limit is the default of eight in ConfigDoRegistro and covers requests waiting for an answer,
// not sessions.
TEST_F(RegistryTest, UmAlvoTemNoMaximoOitoPedidosPendentesEOsOutrosSaoRecusados) {
  auto host = registrar(id(987654321));
  std::vector<Cliente> viewers;
  for (int i = 0; i < 9; ++i) viewers.push_back(registrar(std::nullopt, true, fmt::format("198.51.100.{}", i + 1).c_str()));
  for (auto& v : viewers)
    enviar(v, ClientMessage::Connect{host.peer, {proto::TransportKind::Quic}, {proto::CodecKind::H264}});
  EXPECT_EQ(host.saida->recebidas.size(), 8u) << "the target only sees the requests it may answer";
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(viewers[i].saida->recebidas.empty());
  auto e = viewers[8].saida->erro();
  EXPECT_EQ(e.code, proto::ErrorCode::RateLimited);
  EXPECT_EQ(e.detail, "o peer tem pedidos de conexão demais esperando resposta; tente de novo em ~10s");
  // Same code as a rate refusal, but the connection stays open, so the viewer can ask again, as it
  // does below.
  EXPECT_FALSE(viewers[8].saida->encerrada);

  // An answered request frees its place; an accepted session is not pending.
  auto primeiro = host.saida->tirar<ServerMessage::ConnectionRequest>();
  enviar(host, ClientMessage::Respond{primeiro.session, true});
  enviar(viewers[8], ClientMessage::Connect{host.peer, {proto::TransportKind::Quic}, {proto::CodecKind::H264}});
  // One request was taken out, leaving seven, and the ninth viewer's makes eight again. The
  // acceptance itself went to the first viewer, not to this queue.
  EXPECT_EQ(host.saida->recebidas.size(), 8u);
  EXPECT_TRUE(std::holds_alternative<ServerMessage::ConnectionRequest>(host.saida->recebidas.back().v));
}

TEST_F(RegistryTest, UmaEnxurradaDeUmEnderecoDeixaPoucasLinhasNoLog) {
  // Must exist before the refusals start, since it can only hold what is logged while it is alive.
  qor::testes::CapturaDeLog captura("warn");
  ConfigDoRegistro c = config();
  c.limites.conexoes_novas = {1, 0.001};
  Registry r(c);
  // The first connection uses the only token, so 4,999 of the 5,000 are refused.
  for (int i = 0; i < 5000; ++i) {
    auto saida = std::make_shared<SaidaAnotada>();
    r.abrir_conexao(ip("203.0.113.9"), {}, saida, agora);
  }
  r.abrir_conexao(ip("203.0.113.10"), {}, std::make_shared<SaidaAnotada>(), agora);
  // The second address has its own bucket and its own count: its first connection passes and this
  // one gives its first refusal.
  r.abrir_conexao(ip("203.0.113.10"), {}, std::make_shared<SaidaAnotada>(), agora);
  auto linhas = captura.linhas();
  // 4,999 refusals from one address: the first three and every thousandth,
  // with the count; another address still gets its own first line.
  ASSERT_EQ(linhas.size(), 8u);
  EXPECT_NE(linhas[0].find("conexões novas demais deste endereço ip=\"203.0.113.9\" vezes=1"), std::string::npos)
      << linhas[0];
  // Seven lines for the first address, at refusals 1, 2, 3, 1000, 2000, 3000 and 4000, so index 6
  // is the last of them; the 5,000th refusal is never reached. Index 7 belongs to the other
  // address.
  EXPECT_NE(linhas[6].find("vezes=4000"), std::string::npos) << linhas[6];
  EXPECT_NE(linhas[7].find("ip=\"203.0.113.10\" vezes=1"), std::string::npos) << linhas[7];
}

}  // namespace
}  // namespace qor::signal

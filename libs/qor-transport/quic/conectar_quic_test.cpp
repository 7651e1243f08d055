// The set-up's exchange with a peer played by the test: the ends that come
// before any QUIC connection is tried.
#include "qor-transport/quic/conectar_quic.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "qor-proto/ponto_de_rendezvous.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"
#include "qor-transport/testes/par_quic_loopback.hpp"
#include "qor-transport/testes/relogio_falso.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// What this side sends, recorded; the peer's side is the channel the test
// writes to.
class SinalizacaoGravada final : public SinalizacaoDaConexaoQuic {
 public:
  // The signalling interface declares this operation const and callable from any thread, which is
  // why the vector and its mutex are mutable and the push is locked. It always reports success, so
  // no test here ends because a send failed.
  std::expected<void, ErroDeTransporte> enviar_relay(proto::SessionId, const proto::RelayPayload& p) const override {
    std::lock_guard g(m_);
    enviados.push_back(p);
    return {};
  }
  // With no token for any session, the set-up may not use a relay even when the request carries
  // its address.
  std::optional<proto::TokenDeRelay> token_de_relay(proto::SessionId) const override { return std::nullopt; }
  // Kept in sending order, which the checks by index depend on. The tests read it without the
  // lock, after the set-up has finished.
  mutable std::vector<proto::RelayPayload> enviados;

 private:
  mutable std::mutex m_;
};

// One way for the set-up to end early: the peer's script and the error text and sends expected
// from it.
struct Caso {
  const char* nome;
  // What the peer sends, and whether the channel then closes.
  std::vector<proto::RelayPayload> do_peer;
  // When false the sender stays alive, so the set-up sees a silent peer and not the end of the
  // session.
  bool fecha;
  std::string erro;
  // The own candidates and the punch signal go out only when the set-up
  // gets that far.
  bool candidatos_enviados;
};

class AntesDaConexao : public ::testing::TestWithParam<Caso> {};

// Plays each script against a rendezvous point on loopback. The peer's payloads are queued before
// the set-up starts, so it finds them waiting at its first read.
TEST_P(AntesDaConexao, termina_com_o_seu_texto) {
  const auto& caso = GetParam();
  asio::io_context io;
  // Port 0 lets the system pick a free port; the request below takes the real one from
  // `endereco_local()`.
  auto ponto = std::move(*proto::PontoDeRendezvous::abrir(io, *proto::EnderecoSocket::from_str("127.0.0.1:0")));
  SinalizacaoGravada sinalizacao;
  auto canal = criar_canal<proto::RelayPayload>(io.get_executor());
  for (const auto& p : caso.do_peer) canal.first.tentar_enviar(p);
  // Overwriting the sender drops it, which ends the channel. Payloads already queued are still
  // there to be read first.
  if (caso.fecha) canal.first = Remetente<proto::RelayPayload>{};
  PedidoDeConexaoQuic pedido;
  // The case without candidates has to wait this out, so the 15 s default is cut short.
  pedido.espera_dos_candidatos = 300ms;
  pedido.rendezvous = ponto->endereco_local();
  bool terminou = false;
  // The coroutine captures locals by reference. That holds because `run_for` drives it inside this
  // function, before any of them is destroyed.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto r = co_await conectar_quic(pedido, sinalizacao, canal.second);
        EXPECT_FALSE(r);
        if (!r) {
          EXPECT_EQ(r.error().texto(), caso.erro);
        }
        // Tells a set-up that ended from one still pending when `run_for` reaches its 10 s limit.
        terminou = true;
        // `run_for` returns early once the context has no work left, so the rendezvous point is
        // dropped here and not at the end of the test.
        ponto.reset();
      },
      [](std::exception_ptr e) {
        // Rethrowing carries an exception out of `run_for`, so it fails the test and is not lost
        // with the coroutine.
        if (e) std::rethrow_exception(e);
      });
  io.run_for(10s);
  EXPECT_TRUE(terminou);
  if (!caso.candidatos_enviados) {
    EXPECT_TRUE(sinalizacao.enviados.empty());
    return;
  }
  // An assertion, not an expectation, because the next lines index the vector. The candidates must
  // come before the punch signal.
  ASSERT_EQ(sinalizacao.enviados.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<proto::RelayPayload::QuicEndpoint>(sinalizacao.enviados[0].v));
  // The scripted peer sends `PunchNow{3}`, so the 0 here can only be this side's own signal.
  EXPECT_EQ(sinalizacao.enviados[1], proto::RelayPayload{proto::RelayPayload::PunchNow{0}});
}

const proto::RelayPayload kDesistiu{proto::RelayPayload::QuicDesistiu{}};
const proto::RelayPayload kPunch{proto::RelayPayload::PunchNow{3}};
const proto::RelayPayload kOffer{proto::RelayPayload::Offer{"v=0"}};

// In the first case `kPunch` is discarded and `kDesistiu` ends the set-up. In the second neither
// payload carries candidates and the channel stays open, so the 300 ms run out. In the third the
// channel ends after `kPunch`. The names become part of the test names, so they hold only letters
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Casos, AntesDaConexao,
    ::testing::Values(Caso{"desistencia", {kPunch, kDesistiu}, false, "o outro lado desistiu do QUIC; indo para o WebRTC", false},
                      Caso{"sem_candidatos", {kPunch, kOffer}, false, "erro do QUIC: candidatos do peer não chegaram a tempo", true},
                      Caso{"sessao_encerrada", {kPunch}, true, "sessão encerrada", false}),
    [](const auto& i) { return std::string(i.param.nome); });

TEST(ConectarQuic, sem_rendezvous_e_sem_relay_falha_antes_de_mandar_candidatos) {
  SinalizacaoGravada sinalizacao;
  testes::rodar([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto canal = criar_canal<proto::RelayPayload>(ex);
    // A rendezvous that answers nothing: a port nobody listens on.
    PedidoDeConexaoQuic pedido;
    pedido.rendezvous = *proto::EnderecoSocket::from_str("127.0.0.1:9");
    AjustesDaConexaoQuic ajustes;
    // Two tries starting from a 20 ms wait keep this test short, as it runs on the system clock.
    ajustes.tempos.rendezvous_tentativas = 2;
    ajustes.tempos.rendezvous_primeira_espera = 20ms;
    auto r = co_await conectar_quic(pedido, sinalizacao, canal.second, ajustes);
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_EQ(r.error().texto(), "erro do QUIC: rendezvous não respondeu e não há relay configurado");
    }
  });
  EXPECT_TRUE(sinalizacao.enviados.empty());
}

// The request has a relay address but no rendezvous, and the recorder issues no token. The error
// must be the same as with no relay configured, and again nothing may be sent.
TEST(ConectarQuic, relay_sem_token_emitido_conta_como_nenhum_relay) {
  SinalizacaoGravada sinalizacao;
  testes::rodar([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto canal = criar_canal<proto::RelayPayload>(ex);
    PedidoDeConexaoQuic pedido;
    pedido.relay = *proto::EnderecoSocket::from_str("127.0.0.1:9");
    auto r = co_await conectar_quic(pedido, sinalizacao, canal.second);
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_EQ(r.error().texto(), "erro do QUIC: rendezvous não respondeu e não há relay configurado");
    }
  });
  EXPECT_TRUE(sinalizacao.enviados.empty());
}

// Both payloads are queued before the set-up starts, while its rendezvous never answers. Giving up
// must win over the rendezvous wait.
TEST(ConectarQuic, a_desistencia_do_peer_nao_espera_o_rendezvous) {
  SinalizacaoGravada sinalizacao;
  testes::rodar_com_relogio_falso([&](asio::any_io_executor ex, testes::RelogioFalso& relogio) -> asio::awaitable<void> {
    auto canal = criar_canal<proto::RelayPayload>(ex);
    canal.first.tentar_enviar(kDesistiu);
    canal.first.tentar_enviar(kOffer);
    PedidoDeConexaoQuic pedido;
    pedido.rendezvous = *proto::EnderecoSocket::from_str("127.0.0.1:9");
    AjustesDaConexaoQuic ajustes;
    // With the fake clock the test can check that no waiting time passed, which a real clock could
    // only approximate.
    ajustes.relogio = &relogio;
    auto r = co_await conectar_quic(pedido, sinalizacao, canal.second, ajustes);
    EXPECT_EQ(relogio.agora(), RelogioDeEspera::Instante{}) << "no rendezvous wait ran out";
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_TRUE(r.error().eh<erro::OutroLadoDesistiuDoQuic>());
    }
    // What follows the peer's giving up stays for the WebRTC set-up.
    auto seguinte = canal.second.tentar_receber();
    // Fails if the set-up reads ahead: taking one payload too many would swallow the offer.
    EXPECT_EQ(seguinte, kOffer);
  });
}

// Joins the adapter to a real signalling handle, checking the token lookup by session and then the
// path of a payload into the command channel.
TEST(SinalizacaoPorHandle, o_cliente_de_sinalizacao_serve_a_conexao_quic) {
  asio::io_context io;
  auto comandos = criar_canal<proto::ClientMessage>(io.get_executor());
  Sinalizacao::Canal canal{comandos.first, std::make_shared<TokensDeRelay>(), std::make_shared<TokensDeRetomada>(),
                           std::make_shared<std::atomic<bool>>(false)};
  proto::TokenDeRelay emitido;
  emitido.bytes_mut()[0] = 0x42;
  // A clone goes into the table because the original is compared with the result below.
  canal.tokens_de_relay->por_sessao.emplace(7, emitido.clonar());
  Sinalizacao handle(proto::ServerMessage::Welcome{}, canal);
  // The adapter keeps only a reference, so the handle must outlive it; declaring the handle first
  // ensures that.
  SinalizacaoPorHandle<Sinalizacao> sinalizacao(handle);

  auto token = sinalizacao.token_de_relay(proto::SessionId{7});
  ASSERT_TRUE(token);
  EXPECT_TRUE(std::equal(token->bytes().begin(), token->bytes().end(), emitido.bytes().begin()));
  // Session 8 was given no token, so the one held for session 7 must not be returned for it.
  EXPECT_FALSE(sinalizacao.token_de_relay(proto::SessionId{8}));

  EXPECT_TRUE(sinalizacao.enviar_relay(proto::SessionId{7}, kPunch));
  auto m = comandos.second.tentar_receber();
  ASSERT_TRUE(m);
  auto* relay = std::get_if<proto::ClientMessage::Relay>(&m->v);
  ASSERT_TRUE(relay);
  EXPECT_EQ(relay->session, proto::SessionId{7});
  // The payload travels inside the client message in another form, so it is converted back before
  // the comparison.
  EXPECT_EQ(proto::relay_de_valor(relay->payload), kPunch);
}

}  // namespace
}  // namespace qor::transport

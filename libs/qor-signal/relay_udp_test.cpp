// The relay between real UDP sockets on loopback.
#include "qor-signal/relay_udp.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "qor-proto/endereco_asio.hpp"

namespace qor::signal {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

// The relay runs on its own thread; the peers are plain blocking sockets.
class RelayNoLoopback : public ::testing::Test {
 protected:
  // The relay binds port 0, so the address to send to is known only after abrir returns.
  void SetUp() override {
    relay_ = std::move(*RelayUdp::abrir(io_, *proto::EnderecoSocket::from_str("127.0.0.1:0")));
    // Keeps run() from returning whenever no operation is pending.
    guarda_.emplace(io_.get_executor());
    thread_ = std::thread([this] { io_.run(); });
    destino_ = proto::para_endpoint(relay_->endereco_local());
  }
  void TearDown() override {
    // The relay goes while the context still exists, since its destructor posts to it. The thread
    // is joined last, after stop() has made run() return.
    relay_.reset();
    guarda_.reset();
    io_.stop();
    thread_.join();
  }

  udp::socket par() {
    udp::socket s(cliente_, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    timeval t{2, 0};
    setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    return s;
  }
  // Builds a datagram as the relay expects it: the 8 token bytes, then the data. Empty data only
  // registers the socket, while "de a" makes 12 bytes.
  void enviar(udp::socket& s, const proto::TokenDeRelay& token, std::string dados) {
    std::vector<std::uint8_t> d(token.bytes().begin(), token.bytes().end());
    d.insert(d.end(), dados.begin(), dados.end());
    s.send_to(asio::buffer(d), destino_);
  }
  std::optional<std::string> receber(udp::socket& s) {
    std::array<char, 2048> b;
    udp::endpoint de;
    boost::system::error_code ec;
    auto n = s.receive_from(asio::buffer(b), de, 0, ec);
    // An error becomes nullopt, which never equals the text a test expects.
    if (ec) return std::nullopt;
    EXPECT_EQ(de, destino_) << "a relayed datagram comes from the relay";
    return std::string(b.data(), n);
  }

  asio::io_context io_;
  // Never run: the peers' sockets use only blocking calls.
  asio::io_context cliente_;
  std::unique_ptr<RelayUdp> relay_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guarda_;
  std::thread thread_;
  udp::endpoint destino_;
};

// The two empty datagrams make the two registrations and the two texts make the two forwards. The
// relay raises its counter before it sends, so the count is already there once the text has been
// received.
TEST_F(RelayNoLoopback, encaminha_entre_os_dois_registros_sem_o_token) {
  auto token = relay_->emitir_token();
  auto a = par(), b = par();
  enviar(a, token, "");
  enviar(b, token, "");
  enviar(a, token, "de a");
  EXPECT_EQ(receber(b), "de a");
  enviar(b, token, "de b");
  EXPECT_EQ(receber(a), "de b");
  EXPECT_EQ(relay_->registrados(token), 2u);
  auto e = relay_->estatisticas();
  EXPECT_EQ(e.registros, 2u);
  EXPECT_EQ(e.encaminhados, 2u);
  EXPECT_EQ(e.recusados, 0u);
}

TEST_F(RelayNoLoopback, token_que_o_relay_nao_emitiu_nao_passa) {
  auto token = relay_->emitir_token();
  proto::TokenDeRelay falso = token.clonar();
  // One flipped bit in the last byte leaves the other seven equal, so only a comparison of the
  // whole token tells them apart.
  falso.bytes_mut()[7] ^= 1;
  auto a = par(), b = par();
  enviar(a, token, "");
  enviar(b, token, "");
  enviar(a, falso, "forjado");
  // Loopback keeps the order: had the forged one passed, it would come first.
  enviar(a, token, "legitimo");
  EXPECT_EQ(receber(b), "legitimo");
  EXPECT_EQ(relay_->registrados(falso), 0u);
  EXPECT_EQ(relay_->estatisticas().recusados, 1u);
}

// Both registrations are fresh, far from the 120 s of silence that would let c take a place, so
// its datagram is refused and counted once.
TEST_F(RelayNoLoopback, um_terceiro_com_o_mesmo_token_fica_de_fora) {
  auto token = relay_->emitir_token();
  auto a = par(), b = par(), c = par();
  enviar(a, token, "");
  enviar(b, token, "");
  enviar(c, token, "intruso");
  enviar(a, token, "para b");
  EXPECT_EQ(receber(b), "para b");
  enviar(b, token, "para a");
  EXPECT_EQ(receber(a), "para a");
  EXPECT_EQ(relay_->registrados(token), 2u);
  EXPECT_EQ(relay_->estatisticas().recusados, 1u);
}

// The same two sockets register under both tokens, which shows that revoking one session leaves
// the other's registrations alone.
TEST_F(RelayNoLoopback, token_revogado_deixa_de_valer) {
  auto token = relay_->emitir_token();
  auto outro = relay_->emitir_token();
  auto a = par(), b = par();
  for (auto* t : {&token, &outro}) {
    enviar(a, *t, "");
    enviar(b, *t, "");
  }
  // Takes effect at once under the relay's lock. Any datagram for this token handled later, even a
  // registration still in the socket's queue, is refused.
  relay_->revogar(token);
  enviar(a, token, "depois do fim");
  enviar(a, outro, "outra sessao");
  EXPECT_EQ(receber(b), "outra sessao");
  EXPECT_EQ(relay_->registrados(token), 0u);
}

TEST(RelayUdp, tokens_emitidos_sao_distintos) {
  // The context is never run: issuing a token needs only the table and its lock.
  asio::io_context io;
  auto relay = std::move(*RelayUdp::abrir(io, *proto::EnderecoSocket::from_str("127.0.0.1:0")));
  auto a = relay->emitir_token();
  auto b = relay->emitir_token();
  EXPECT_FALSE(std::equal(a.bytes().begin(), a.bytes().end(), b.bytes().begin()));
}

}  // namespace
}  // namespace qor::signal

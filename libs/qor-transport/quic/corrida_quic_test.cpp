// The direct race between real endpoints on loopback, and the host's rule
// of answering only the first connection attempt.
#include "qor-transport/quic/corrida_quic.hpp"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qor-transport/testes/par_quic_loopback.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using asio::experimental::awaitable_operators::operator&&;
using namespace std::chrono_literals;

// A long-header packet: first byte, version, connection IDs.
std::vector<std::uint8_t> longo(std::uint8_t scid, std::size_t corte = 0) {
  // The high bit of 0xc3 marks a long header. An 8-byte destination ID follows its length at index
  // 5, then a 4-byte source ID at 15 to 18 and two spare bytes, 21 in all.
  std::vector<std::uint8_t> p{0xc3, 0, 0, 0, 1, 8, 1, 2, 3, 4, 5, 6, 7, 8, 4, scid, scid, scid, scid, 0, 0};
  // Cuts from the end: a `corte` of 8 leaves 13 bytes, short of the 15 needed to reach the source
  // ID's length.
  p.resize(p.size() - corte);
  return p;
}

TEST(SocketDaSessaoQuic, o_host_so_deixa_passar_a_primeira_tentativa) {
  // The null base is fine because `admitir` looks only at the bytes and the filter's own state.
  SocketDaSessaoQuic host(nullptr, true);
  const std::vector<std::uint8_t> curto{0x41, 9, 9, 9};
  struct Caso {
    std::vector<std::uint8_t> pacote;
    bool passa;
  };
  // The order matters, since all cases go through one filter: the first long header fixes the ID
  // 0xa, and the later results depend on it.
  const Caso casos[] = {
      {curto, true},            // a packet of an existing connection
      {longo(0xa), true},       // the first attempt
      {longo(0xa), true},       // more of it
      {longo(0xb), false},      // another attempt
      {longo(0xa, 8), false},   // cut inside its connection IDs
      {curto, true},
  };
  for (const auto& c : casos) EXPECT_EQ(host.admitir(c.pacote), c.passa);
  // Without the filter nothing is recorded, so two different source IDs both pass.
  SocketDaSessaoQuic viewer(nullptr, false);
  EXPECT_TRUE(viewer.admitir(longo(0xa)));
  EXPECT_TRUE(viewer.admitir(longo(0xb)));
}

EnderecoSocket no_loopback(std::uint16_t porta) { return *EnderecoSocket::de_texto("127.0.0.1:" + std::to_string(porta)); }

// Two real clients try the same host one after the other. The host must serve the first and stay
// silent to the second.
TEST(Corrida, um_segundo_viewer_nao_fecha_com_o_host) {
  testes::rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    std::shared_ptr<SocketUdp> udp = std::move(*criar_socket_udp(ex));
    auto host = endpoint_servidor_no_socket(std::make_unique<SocketDaSessaoQuic>(udp, true));
    auto alvo = no_loopback(udp->endereco_local()->porta());
    auto primeiro = endpoint_cliente_no_socket(std::move(*criar_socket_udp(ex)));
    auto segundo = endpoint_cliente_no_socket(std::move(*criar_socket_udp(ex)));
    // Completed before the second client starts, so it is this client's connection ID that the
    // host records.
    auto c1 = co_await primeiro->endpoint->conectar(alvo, 5s);
    EXPECT_TRUE(c1);
    // The second client's packets are dropped without a reply, so it can only end by its deadline;
    // 500 ms keeps that wait short.
    auto c2 = co_await segundo->endpoint->conectar(alvo, 500ms);
    EXPECT_FALSE(c2);
    auto aceita = co_await aceitar_conexao(*host->endpoint);
    EXPECT_TRUE(aceita);
    if (aceita) {
      // The port shows which client the accepted connection belongs to.
      EXPECT_EQ(aceita->remoto().porta(), primeiro->endpoint->endereco_local()->porta());
    }
  });
}

// Races a target that gives no connection against the real host, with both sides of the set-up
// running together, and checks that they end up connected to each other.
TEST(Corrida, o_viewer_fica_com_o_alvo_que_responde) {
  testes::rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    std::shared_ptr<SocketUdp> do_host = std::move(*criar_socket_udp(ex));
    std::shared_ptr<SocketUdp> do_viewer = std::move(*criar_socket_udp(ex));
    TemposDaConexaoQuic tempos;
    tempos.prazo_da_corrida = 5s;
    // A port nobody answers on, then the host.
    std::vector<EnderecoSocket> alvos{no_loopback(9), no_loopback(do_host->endereco_local()->porta())};
    std::vector<EnderecoSocket> nenhum;
    // The host needs no targets to accept. Neither coroutine runs until it is awaited below, and
    // the lists are passed by value.
    auto h = correr_candidatos(do_host, true, nenhum, tempos, relogio_do_sistema());
    auto v = correr_candidatos(do_viewer, false, alvos, tempos, relogio_do_sistema());
    // Runs both sides concurrently and waits for both. A failure comes back as a value, not an
    // exception, so it does not cancel the other side.
    auto [rh, rv] = co_await (std::move(h) && std::move(v));
    EXPECT_TRUE(rh && rv);
    if (!rh || !rv) co_return;
    EXPECT_EQ(rv->conexao.remoto().porta(), do_host->endereco_local()->porta());
    EXPECT_EQ(rh->conexao.remoto().porta(), do_viewer->endereco_local()->porta());
    EXPECT_EQ(rv->fingerprint.size(), 103u);
    // Each side generates its own certificate, so equal fingerprints would mean one side's was
    // reported for both.
    EXPECT_NE(rv->fingerprint, rh->fingerprint);
  });
}

// An empty target list must give an error of its own at once, not a wait for results that no
// attempt will send.
TEST(Corrida, viewer_sem_alvos) {
  testes::rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    std::shared_ptr<SocketUdp> udp = std::move(*criar_socket_udp(ex));
    std::vector<EnderecoSocket> nenhum;
    TemposDaConexaoQuic tempos;
    auto r = co_await correr_candidatos(udp, false, nenhum, tempos, relogio_do_sistema());
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_EQ(r.error().texto(), "erro do QUIC: sem candidatos para conectar");
    }
  });
}

}  // namespace
}  // namespace qor::transport

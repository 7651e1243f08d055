// Punching from a real punch socket towards a plain UDP socket that plays
// the peer on loopback.
#include "qor-transport/quic/furo_udp.hpp"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/udp.hpp>

#include "qor-transport/quic/candidatos_quic.hpp"
#include "qor-transport/testes/par_quic_loopback.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

std::vector<std::uint8_t> bytes(std::string_view t) { return {t.begin(), t.end()}; }

// The peer: a plain socket on 127.0.0.1 that sends what the test says.
struct Peer {
  explicit Peer(const asio::any_io_executor& ex) : socket(ex, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}
  EnderecoSocket endereco() const {
    return *EnderecoSocket::de_texto("127.0.0.1:" + std::to_string(socket.local_endpoint().port()));
  }
  udp::socket socket;
};

// What reached the peer so far: on loopback a datagram is in the receive
// queue as soon as its send returns.
std::vector<std::vector<std::uint8_t>> drenar(Peer& p) {
  p.socket.non_blocking(true);
  std::vector<std::vector<std::uint8_t>> r;
  std::array<std::uint8_t, 256> b;
  for (;;) {
    udp::endpoint de;
    boost::system::error_code ec;
    auto n = p.socket.receive_from(asio::buffer(b), de, 0, ec);
    if (ec) return r;
    r.emplace_back(b.begin(), b.begin() + n);
  }
}

struct Lado {
  std::shared_ptr<SocketUdp> udp;
  std::shared_ptr<SocketDoFuroUdp> furo;
  udp::endpoint destino;  // where the peer sends to reach the punch socket
};

Lado abrir(const asio::any_io_executor& ex) {
  std::shared_ptr<SocketUdp> udp = std::move(*criar_socket_udp(ex));
  auto furo = std::make_shared<SocketDoFuroUdp>(udp);
  return {udp, furo, udp::endpoint(asio::ip::make_address("127.0.0.1"), udp->endereco_local()->porta())};
}

OpcoesDoFuro curtas(bool loopback = true) {
  OpcoesDoFuro o;
  o.tempos.prazo_do_furo = 400ms;
  o.tempos.prazo_apos_o_primeiro_furo = 100ms;
  o.aceitar_loopback = loopback;
  return o;
}

TEST(Furo, so_o_pacote_de_furo_conta_e_cada_um_e_respondido_sem_sobra) {
  testes::rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    Peer peer(ex);
    auto lado = abrir(ex);
    // A named list: g++ 12 cannot keep an initializer list in a coroutine frame.
    const std::vector<std::vector<std::uint8_t>> enviados{bytes("QORPUNC"), bytes("QORPUNCX"), bytes("QORPUNCH"),
                                                          bytes("QORPUNCH e mais"), bytes("QORPUNCH")};
    for (const auto& d : enviados) peer.socket.send_to(asio::buffer(d), lado.destino);
    std::vector<EnderecoSocket> candidatos{peer.endereco()};
    auto r = co_await furar(lado.furo, candidatos, curtas(), relogio_do_sistema());
    EXPECT_EQ(r.recebidos, 3u);
    // The dual-stack socket sees the peer in its IPv4-mapped form, which is
    // the announced candidate all the same.
    EXPECT_TRUE(r.prefletidos.empty()) << texto_da_lista(r.prefletidos);
    // One answer (a source is answered once a round) and at least one round,
    // all the bare packet.
    auto chegaram = drenar(peer);
    EXPECT_GE(chegaram.size(), 2u);
    for (auto& d : chegaram) EXPECT_EQ(d, bytes("QORPUNCH"));
  });
}

TEST(Furo, sem_nada_do_peer_dura_o_prazo_todo_e_fura_em_rodadas) {
  testes::rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    Peer peer(ex);
    auto lado = abrir(ex);
    auto inicio = std::chrono::steady_clock::now();
    std::vector<EnderecoSocket> candidatos{peer.endereco()};
    auto r = co_await furar(lado.furo, candidatos, curtas(), relogio_do_sistema());
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, 400ms);
    EXPECT_EQ(r.recebidos, 0u);
    EXPECT_TRUE(r.prefletidos.empty());
    // Rounds every 40 ms, the first at once.
    EXPECT_GE(drenar(peer).size(), 2u);
  });
}

TEST(Furo, de_loopback_nao_conta_quando_o_loopback_nao_e_permitido) {
  testes::rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    Peer peer(ex);
    auto lado = abrir(ex);
    auto d = bytes("QORPUNCH");
    peer.socket.send_to(asio::buffer(d), lado.destino);
    auto r = co_await furar(lado.furo, {}, curtas(false), relogio_do_sistema());
    EXPECT_EQ(r.recebidos, 0u);
    EXPECT_TRUE(drenar(peer).empty()) << "not answered either";
  });
}

TEST(Furo, dois_lados_que_furam_um_ao_outro_ficam_nas_rodadas_sem_ping_pong) {
  testes::rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto a = abrir(ex);
    auto b = abrir(ex);
    auto endereco = [](const Lado& l) {
      return *EnderecoSocket::de_texto("127.0.0.1:" + std::to_string(l.destino.port()));
    };
    std::vector<EnderecoSocket> para_a{endereco(b)}, para_b{endereco(a)};
    auto opcoes = curtas();
    ResultadoDoFuro ra, rb;
    auto fa = [&]() -> asio::awaitable<void> { ra = co_await furar(a.furo, para_a, opcoes, relogio_do_sistema()); };
    auto fb = [&]() -> asio::awaitable<void> { rb = co_await furar(b.furo, para_b, opcoes, relogio_do_sistema()); };
    using asio::experimental::awaitable_operators::operator&&;
    co_await (fa() && fb());
    // Each side sends one round punch and at most one answer per source and
    // round: a handful of rounds of 40 ms, not thousands of bounced packets.
    for (const auto* r : {&ra, &rb}) {
      EXPECT_GT(r->recebidos, 0u);
      EXPECT_LE(r->recebidos, 40u);
      EXPECT_TRUE(r->prefletidos.empty()) << texto_da_lista(r->prefletidos);
    }
  });
}

TEST(EnderecoCanonico, o_ipv4_mapeado_e_o_proprio_ipv4_e_so_entra_uma_vez) {
  struct Caso {
    const char* de;
    const char* canonico;
  };
  const Caso casos[] = {
      {"[::ffff:198.51.100.7]:3478", "198.51.100.7:3478"},
      {"198.51.100.7:3478", "198.51.100.7:3478"},
      {"[2001:db8::7]:5000", "[2001:db8::7]:5000"},
      {"[::ffff:127.0.0.1]:9", "127.0.0.1:9"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(EnderecoSocket::de_texto(c.de)->canonico(), *EnderecoSocket::de_texto(c.canonico)) << c.de;
  std::vector<EnderecoSocket> lista;
  acrescentar_sem_repetir(lista, *EnderecoSocket::de_texto("198.51.100.7:3478"));
  acrescentar_sem_repetir(lista, *EnderecoSocket::de_texto("[::ffff:198.51.100.7]:3478"));
  EXPECT_EQ(texto_da_lista(lista), "[198.51.100.7:3478]");
}

TEST(CandidatoAceitavel, tabela) {
  struct Caso {
    const char* endereco;
    bool aceito;
    bool com_loopback;
  };
  const Caso casos[] = {
      {"198.51.100.7:5000", true, true},   {"192.168.1.4:5000", true, true},   {"[2001:db8::7]:5000", true, true},
      {"127.0.0.1:5000", false, true},     {"[::1]:5000", false, true},        {"[::ffff:127.0.0.1]:5000", false, true},
      {"0.0.0.0:5000", false, false},      {"[::]:5000", false, false},        {"169.254.3.4:5000", false, false},
      {"[fe80::1]:5000", false, false},    {"[::ffff:169.254.3.4]:5000", false, false},
      {"198.51.100.7:0", false, false},
  };
  for (const auto& c : casos) {
    auto e = *EnderecoSocket::de_texto(c.endereco);
    EXPECT_EQ(candidato_aceitavel(e, false), c.aceito) << c.endereco;
    EXPECT_EQ(candidato_aceitavel(e, true), c.com_loopback) << c.endereco;
  }
}

TEST(CandidatosQuic, enderecos_ida_e_volta_pelo_proto) {
  for (auto t : {"198.51.100.7:5000", "[2001:db8::7]:61000"}) {
    auto e = *EnderecoSocket::de_texto(t);
    EXPECT_EQ(endereco_do_proto(endereco_para_o_proto(e)), e) << t;
    EXPECT_EQ(endereco_para_o_proto(e), *proto::EnderecoSocket::from_str(t)) << t;
  }
}

}  // namespace
}  // namespace qor::transport

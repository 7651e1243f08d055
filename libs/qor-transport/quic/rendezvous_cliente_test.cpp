// The rendezvous client against an in-memory socket on a fake clock, and
// against a real rendezvous point on loopback.
#include "qor-transport/quic/rendezvous_cliente.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include <boost/asio/io_context.hpp>

#include "qor-base/log.hpp"
#include "qor-proto/ponto_de_rendezvous.hpp"
#include "qor-proto/rendezvous.hpp"
#include "qor-transport/quic/candidatos_quic.hpp"
#include "qor-transport/quic/socket_udp.hpp"
#include "qor-transport/testes/par_quic_loopback.hpp"
#include "qor-transport/testes/relogio_falso.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testes::RelogioFalso;
using testes::rodar_com_relogio_falso;

const EnderecoSocket kRendezvous = *EnderecoSocket::de_texto("203.0.113.5:3478");
const EnderecoSocket kOutro = *EnderecoSocket::de_texto("203.0.113.6:3478");

// A socket in memory: records what is sent (with the fake time) and lets the
// test answer a send.
class SocketFalso final : public SocketDoFuro {
 public:
  SocketFalso(asio::any_io_executor ex, RelogioFalso& relogio) : sinal_(ex), relogio_(relogio) {}

  std::optional<EnderecoSocket> endereco_local() const override { return EnderecoSocket::de_texto("192.0.2.10:40000"); }
  std::expected<void, std::string> enviar_para(std::span<const std::uint8_t> d, const EnderecoSocket& destino) override {
    envios.push_back({relogio_.agora(), destino, {d.begin(), d.end()}});
    if (ao_enviar) ao_enviar(envios.size());
    return {};
  }
  asio::awaitable<std::expected<std::size_t, std::string>> receber(std::span<std::uint8_t> buffer,
                                                                 EnderecoSocket& origem) override {
    while (fila_.empty()) {
      auto d = co_await sinal_.esperar();
      if (d == Despertar::Cancelado) co_return std::unexpected(std::string("cancelado"));
    }
    auto chegada = std::move(fila_.front());
    const auto& de = chegada.first;
    const auto& bytes = chegada.second;
    fila_.pop_front();
    auto n = std::min(bytes.size(), buffer.size());
    std::copy_n(bytes.begin(), n, buffer.begin());
    origem = de;
    co_return n;
  }

  void chegar(const EnderecoSocket& de, std::string_view texto) {
    fila_.push_back({de, std::vector<std::uint8_t>(texto.begin(), texto.end())});
    sinal_.notificar();
  }

  struct Envio {
    RelogioDeEspera::Instante quando;
    EnderecoSocket destino;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Envio> envios;
  std::function<void(std::size_t)> ao_enviar;

 private:
  std::deque<std::pair<EnderecoSocket, std::vector<std::uint8_t>>> fila_;
  Sinal sinal_;
  RelogioFalso& relogio_;
};

struct LinhasDoLog {
  LinhasDoLog() {
    log::instalar_em_funcao(*log::Filtro::ler("debug"), [this](std::string_view l) {
      std::lock_guard g(m);
      linhas.emplace_back(l);
    });
  }
  ~LinhasDoLog() { log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {}); }
  std::vector<std::string> com(std::string_view trecho) {
    std::lock_guard g(m);
    std::vector<std::string> r;
    for (auto& l : linhas)
      if (l.find(trecho) != std::string::npos) r.push_back(l);
    return r;
  }
  std::mutex m;
  std::vector<std::string> linhas;
};

std::int64_t ms(RelogioDeEspera::Instante t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

TEST(ConsultarRendezvous, sem_resposta_retransmite_nos_intervalos_e_desiste_aos_4_s) {
  LinhasDoLog log;
  rodar_com_relogio_falso([&](asio::any_io_executor ex, RelogioFalso& relogio) -> asio::awaitable<void> {
    auto socket = std::make_shared<SocketFalso>(ex, relogio);
    auto r = co_await consultar_rendezvous(socket, kRendezvous, {}, relogio);
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_EQ(r.error().texto(), "erro do QUIC: rendezvous: sem resposta após várias tentativas (rede bloqueia UDP?)");
    }
    std::vector<std::int64_t> quando;
    for (auto& e : socket->envios) {
      quando.push_back(ms(e.quando));
      EXPECT_EQ(e.destino, kRendezvous);
      EXPECT_EQ(e.bytes.size(), 48u);
      EXPECT_TRUE(std::equal(e.bytes.begin(), e.bytes.end(), proto::PedidoRendezvous::novo().begin()));
    }
    EXPECT_EQ(quando, (std::vector<std::int64_t>{0, 150, 400, 750, 1200, 1750, 2400, 3150}));
    EXPECT_EQ(ms(relogio.agora()), 4000);
  });
  auto linhas = log.com("rendezvous: sem resposta, retransmitindo");
  ASSERT_EQ(linhas.size(), 8u);
  EXPECT_NE(linhas[0].find("tentativa=0"), std::string::npos);
  EXPECT_NE(linhas[7].find("tentativa=7"), std::string::npos);
}

TEST(ConsultarRendezvous, resposta_na_terceira_tentativa) {
  LinhasDoLog log;
  rodar_com_relogio_falso([&](asio::any_io_executor ex, RelogioFalso& relogio) -> asio::awaitable<void> {
    auto socket = std::make_shared<SocketFalso>(ex, relogio);
    socket->ao_enviar = [&](std::size_t n) {
      if (n == 3) socket->chegar(kRendezvous, "198.51.100.7:61000");
    };
    auto r = co_await consultar_rendezvous(socket, kRendezvous, {}, relogio);
    EXPECT_TRUE(r);
    if (r) {
      EXPECT_EQ(*r, *EnderecoSocket::de_texto("198.51.100.7:61000"));
    }
    EXPECT_EQ(ms(relogio.agora()), 400);
  });
  EXPECT_EQ(log.com("rendezvous: sem resposta, retransmitindo").size(), 2u);
}

TEST(ConsultarRendezvous, resposta_de_outro_endereco_ou_ilegivel_gasta_a_tentativa) {
  LinhasDoLog log;
  rodar_com_relogio_falso([&](asio::any_io_executor ex, RelogioFalso& relogio) -> asio::awaitable<void> {
    auto socket = std::make_shared<SocketFalso>(ex, relogio);
    socket->ao_enviar = [&](std::size_t n) {
      if (n == 1) socket->chegar(kOutro, "198.51.100.7:61000");
      if (n == 2) socket->chegar(kRendezvous, "não é um endereço");
      if (n == 3) socket->chegar(kRendezvous, "[2001:db8::7]:61000");
    };
    auto r = co_await consultar_rendezvous(socket, kRendezvous, {}, relogio);
    EXPECT_TRUE(r);
    if (r) {
      EXPECT_EQ(*r, *EnderecoSocket::de_texto("[2001:db8::7]:61000"));
    }
    EXPECT_EQ(socket->envios.size(), 3u);
    EXPECT_EQ(ms(relogio.agora()), 0);
  });
  EXPECT_TRUE(log.com("rendezvous: sem resposta").empty());
}

TEST(ConsultarRendezvous, sem_endereco_nada_e_enviado_e_so_o_ipv6_registra_a_falha) {
  LinhasDoLog log;
  rodar_com_relogio_falso([&](asio::any_io_executor ex, RelogioFalso& relogio) -> asio::awaitable<void> {
    auto socket = std::make_shared<SocketFalso>(ex, relogio);
    auto nada = co_await consultar_rendezvous_v4(socket, std::nullopt, {}, relogio);
    EXPECT_FALSE(nada);
    EXPECT_TRUE(socket->envios.empty());
    TemposDaConexaoQuic curtos;
    curtos.rendezvous_tentativas = 2;
    auto v4 = co_await consultar_rendezvous_v4(socket, kRendezvous, curtos, relogio);
    EXPECT_FALSE(v4);
    EXPECT_TRUE(log.com("o rendezvous IPv6 não respondeu").empty());
    auto v6 = co_await consultar_rendezvous_v6(socket, *EnderecoSocket::de_texto("[2001:db8::5]:3478"), curtos,
                                               relogio);
    EXPECT_FALSE(v6);
  });
  EXPECT_EQ(log.com("o rendezvous IPv6 não respondeu").size(), 1u);
}

class RendezvousNoLoopback : public ::testing::TestWithParam<const char*> {};

TEST_P(RendezvousNoLoopback, o_ponto_devolve_o_endereco_do_socket_do_furo) {
  asio::io_context io;
  auto ponto = proto::PontoDeRendezvous::abrir(io, *proto::EnderecoSocket::from_str(GetParam()));
  ASSERT_TRUE(ponto);
  auto onde = endereco_do_proto((*ponto)->endereco_local());
  bool terminou = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::any_io_executor ex = io.get_executor();
        std::shared_ptr<SocketUdp> udp = std::move(*criar_socket_udp(ex));
        auto socket = std::make_shared<SocketDoFuroUdp>(udp);
        auto r = co_await consultar_rendezvous(socket, onde, {}, relogio_do_sistema());
        EXPECT_TRUE(r);
        if (r) {
          EXPECT_EQ(r->porta(), udp->endereco_local()->porta());
          EXPECT_EQ(r->eh_ipv4(), onde.eh_ipv4());
        }
        terminou = true;
        ponto->reset();
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  io.run_for(10s);
  EXPECT_TRUE(terminou);
}

INSTANTIATE_TEST_SUITE_P(Familias, RendezvousNoLoopback, ::testing::Values("127.0.0.1:0", "[::1]:0"));

}  // namespace
}  // namespace qor::transport

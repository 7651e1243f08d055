#include "qor-proto/rendezvous.hpp"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <thread>
#include <vector>

#include "qor-proto/endereco_asio.hpp"
#include "qor-proto/ponto_de_rendezvous.hpp"

namespace qor::proto {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

std::span<const std::uint8_t> bytes(std::string_view t) {
  return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
}

TEST(Rendezvous, pedido_e_a_magia_e_quarenta_zeros) {
  auto p = PedidoRendezvous::novo();
  std::vector<std::uint8_t> esperado = {0x51, 0x4F, 0x52, 0x52, 0x44, 0x56, 0x30, 0x31};
  esperado.resize(48, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.end()), esperado);
}

TEST(Rendezvous, resposta_e_so_um_endereco_de_socket) {
  EXPECT_EQ(ler_resposta_rendezvous(bytes("198.51.100.20:61000")), EnderecoSocket::from_str("198.51.100.20:61000"));
  EXPECT_EQ(ler_resposta_rendezvous(bytes("[fd00::1]:443")), EnderecoSocket::from_str("[fd00::1]:443"));
  EXPECT_EQ(ler_resposta_rendezvous(bytes("[fe80::1%2]:443"))->zona, 2u);
  for (std::string_view ruim :
       std::initializer_list<std::string_view>{"198.51.100.20:61000\n", "[fd00::1]:443\n", "localhost:443",
                                               " 1.2.3.4:5", "1.2.3.4", "", std::string_view("1.2.3.4:5\0", 10)}) {
    EXPECT_FALSE(ler_resposta_rendezvous(bytes(ruim))) << ruim;
  }
  const std::uint8_t nao_utf8[] = {'1', '.', '2', '.', '3', '.', '4', ':', '5', 0xff};
  EXPECT_FALSE(ler_resposta_rendezvous(nao_utf8));
}

TEST(Rendezvous, responde_apenas_a_pedidos_de_48_bytes_com_a_magia) {
  auto origem = *EnderecoSocket::from_str("203.0.113.7:50000");
  auto pedido = PedidoRendezvous::novo();
  std::vector<std::uint8_t> d(pedido.begin(), pedido.end());
  EXPECT_EQ(responder_rendezvous(d, origem), "203.0.113.7:50000");
  EXPECT_EQ(responder_rendezvous(d, *EnderecoSocket::from_str("[fd00::7]:50000")), "[fd00::7]:50000");
  auto sujo = d;
  sujo[47] = 0xAA;
  EXPECT_EQ(responder_rendezvous(sujo, origem), "203.0.113.7:50000");  // the tail is not examined
  auto curto = d;
  curto.pop_back();
  EXPECT_FALSE(responder_rendezvous(curto, origem));
  auto longo = d;
  longo.push_back(0);
  EXPECT_FALSE(responder_rendezvous(longo, origem));
  auto outra_magia = d;
  outra_magia[7] = '2';
  EXPECT_FALSE(responder_rendezvous(outra_magia, origem));
}

// A client socket that waits for at most `prazo` for one datagram.
std::optional<std::string> receber(asio::io_context& ctx, udp::socket& s, std::chrono::seconds prazo) {
  std::array<char, kTamanhoMaximoDaResposta> buffer{};
  udp::endpoint de;
  std::optional<std::string> recebido;
  s.async_receive_from(asio::buffer(buffer), de, [&](boost::system::error_code erro, std::size_t n) {
    if (!erro) recebido.emplace(buffer.data(), n);
  });
  ctx.restart();
  ctx.run_for(prazo);
  if (!recebido) {
    s.cancel();
    ctx.restart();
    ctx.run();
  }
  return recebido;
}

TEST(PontoDeRendezvous, responde_com_o_endereco_observado_em_v4_e_v6) {
  asio::io_context servidor;
  auto trabalho = asio::make_work_guard(servidor);
  std::thread executor([&] { servidor.run(); });

  for (std::string_view local : {"127.0.0.1:0", "[::1]:0"}) {
    auto ponto = PontoDeRendezvous::abrir(servidor, *EnderecoSocket::from_str(local));
    ASSERT_TRUE(ponto) << ponto.error().texto();
    auto destino = para_endpoint((*ponto)->endereco_local());
    ASSERT_NE(destino.port(), 0);

    asio::io_context cliente;
    auto abrir = [&] {
      udp::socket s(cliente, udp::endpoint(destino.address(), 0));
      return s;
    };
    udp::socket curto = abrir(), longo = abrir(), certo = abrir();
    auto pedido = PedidoRendezvous::novo();
    std::vector<std::uint8_t> d(pedido.begin(), pedido.end());
    curto.send_to(asio::buffer(d.data(), 47), destino);
    d.push_back(0);
    longo.send_to(asio::buffer(d), destino);
    d.pop_back();
    d[20] = 0x55;
    certo.send_to(asio::buffer(d), destino);

    auto resposta = receber(cliente, certo, std::chrono::seconds(5));
    ASSERT_TRUE(resposta) << local;
    auto observado = de_endpoint(certo.local_endpoint());
    EXPECT_EQ(*resposta, observado.para_texto());
    EXPECT_EQ(ler_resposta_rendezvous(bytes(*resposta)), observado);
    // The point answers in arrival order and sends at once: a reply to
    // either bad request would already be waiting.
    EXPECT_EQ(curto.available(), 0u) << local;
    EXPECT_EQ(longo.available(), 0u) << local;
  }

  trabalho.reset();
  executor.join();
}

TEST(PontoDeRendezvous, erro_ao_abrir_diz_onde) {
  asio::io_context ctx;
  auto ponto = PontoDeRendezvous::abrir(ctx, *EnderecoSocket::from_str("192.0.2.1:0"));
  ASSERT_FALSE(ponto);
  EXPECT_EQ(ponto.error().texto().rfind("não foi possível abrir o ponto de rendezvous em 192.0.2.1:0: ", 0), 0u)
      << ponto.error().texto();
}

}  // namespace
}  // namespace qor::proto

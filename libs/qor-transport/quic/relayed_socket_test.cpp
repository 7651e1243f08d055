// The relayed socket against a plain UDP socket that plays the relay.
#include "qor-transport/quic/relayed_socket.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/udp.hpp>

#include "qor-transport/testes/par_quic_loopback.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

proto::TokenDeRelay token_de_teste() {
  proto::TokenDeRelay t;
  for (std::uint8_t i = 0; i < 8; ++i) t.bytes_mut()[i] = static_cast<std::uint8_t>(0xa0 + i);
  return t;
}

std::vector<std::vector<std::uint8_t>> drenar(udp::socket& s, udp::endpoint* de = nullptr) {
  s.non_blocking(true);
  std::vector<std::vector<std::uint8_t>> r;
  std::array<std::uint8_t, 2048> b;
  for (;;) {
    udp::endpoint origem;
    boost::system::error_code ec;
    auto n = s.receive_from(asio::buffer(b), origem, 0, ec);
    if (ec) return r;
    if (de) *de = origem;
    r.emplace_back(b.begin(), b.begin() + n);
  }
}

struct Cena {
  explicit Cena(const asio::any_io_executor& ex)
      : relay(ex, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        udp_(std::move(*criar_socket_udp(ex))),
        relay_addr(*EnderecoSocket::de_texto("127.0.0.1:" + std::to_string(relay.local_endpoint().port()))) {}
  udp::socket relay;
  std::shared_ptr<SocketUdp> udp_;
  EnderecoSocket relay_addr;
};

TEST(RelayedSocket, tudo_vai_ao_relay_com_o_token_na_frente_e_tudo_vem_dele) {
  testes::rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    Cena c(ex);
    auto mapeado = endereco_para_o_socket(*c.udp_, c.relay_addr);
    RelayedSocket s(c.udp_, mapeado, token_de_teste());
    std::vector<std::uint8_t> quic{1, 2, 3, 4, 5};
    s.enviar(quic, *EnderecoSocket::de_texto("198.51.100.7:443"));
    auto chegou = drenar(c.relay);
    EXPECT_EQ(chegou.size(), 1u);
    if (chegou.size() == 1) {
      EXPECT_EQ(chegou[0].size(), quic.size() + 8);
      EXPECT_TRUE(std::equal(chegou[0].begin(), chegou[0].begin() + 8, token_de_teste().bytes().begin()));
      EXPECT_TRUE(std::equal(chegou[0].begin() + 8, chegou[0].end(), quic.begin()));
    }
    std::vector<std::uint8_t> volta{9, 8, 7};
    c.relay.send_to(asio::buffer(volta), udp::endpoint(asio::ip::make_address("127.0.0.1"),
                                                       c.udp_->endereco_local()->porta()));
    std::vector<std::uint8_t> buf(64);
    EnderecoSocket origem;
    auto n = co_await s.receber(buf, origem);
    EXPECT_TRUE(n);
    if (n) {
      EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + *n), volta);
    }
    EXPECT_EQ(origem, mapeado);
    EXPECT_EQ(s.depuracao(), "RelayedSocket { relay_addr: " + mapeado.para_texto() + ", .. }");
  });
}

TEST(RelayedSocket, o_registro_sao_quatro_tokens_puros) {
  testes::rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    Cena c(ex);
    TemposDaConexaoQuic tempos;
    tempos.intervalo_dos_registros = 1ms;
    auto token = token_de_teste();
    co_await registrar_no_relay(c.relay_addr, c.udp_, token, tempos, relogio_do_sistema());
    auto chegou = drenar(c.relay);
    EXPECT_EQ(chegou.size(), 4u);
    for (auto& d : chegou) EXPECT_TRUE(std::equal(d.begin(), d.end(), token.bytes().begin(), token.bytes().end()));
  });
}

}  // namespace
}  // namespace qor::transport

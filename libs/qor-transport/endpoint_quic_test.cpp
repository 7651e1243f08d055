// Two real endpoints over loopback.
#include "qor-transport/endpoint_quic.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "qor-transport/socket_udp.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs `corpo` to its end on a fresh loop; fails the test if it hangs.
template <class F>
void rodar(F corpo) {
  asio::io_context io;
  bool terminou = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await corpo(io.get_executor());
        terminou = true;
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  io.run_for(20s);
  EXPECT_TRUE(terminou);
}

EnderecoSocket alvo(const EndpointQuic& e, const char* ip) {
  return EnderecoSocket::de_texto(fmt::format("{}:{}", ip, e.endereco_local()->porta())).value();
}

class EndpointsNoLoopback : public ::testing::TestWithParam<const char*> {};

TEST_P(EndpointsNoLoopback, handshake_e_um_stream_nos_dois_sentidos) {
  rodar([ip = GetParam()](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto srv = endpoint_servidor_no_socket(std::move(*criar_socket_udp(ex)));
    auto cli = endpoint_cliente_no_socket(std::move(*criar_socket_udp(ex)));
    EXPECT_TRUE(srv && cli);
    EXPECT_EQ(srv->fingerprint.size(), 103u);
    EXPECT_EQ(cli->fingerprint.size(), 103u);
    EXPECT_NE(srv->fingerprint, cli->fingerprint);

    auto conexao = co_await cli->endpoint->conectar(alvo(*srv->endpoint, ip));
    EXPECT_TRUE(conexao) << (conexao ? "" : conexao.error().texto());
    if (!conexao) co_return;
    auto aceita = co_await srv->endpoint->aceitar();
    EXPECT_TRUE(aceita);
    if (!aceita) co_return;
    EXPECT_EQ(fingerprint_do_certificado(conexao->certificados_do_peer().at(0)), srv->fingerprint);
    EXPECT_EQ(fingerprint_do_certificado(aceita->certificados_do_peer().at(0)), cli->fingerprint);

    auto stream = co_await conexao->abrir_bidi();
    EXPECT_TRUE(stream);
    std::vector<std::uint8_t> ola{'o', 'l', 'a'};
    auto r1_ = co_await stream->envio.escrever_tudo(ola);
    EXPECT_TRUE(r1_);
    auto do_cli = co_await aceita->aceitar_bidi();
    EXPECT_TRUE(do_cli);
    std::vector<std::uint8_t> buf(3);
    auto r2_ = co_await do_cli->recepcao.ler_exato(buf);
    EXPECT_TRUE(r2_);
    EXPECT_EQ(buf, ola);
    auto r3_ = co_await do_cli->envio.escrever_tudo(buf);
    EXPECT_TRUE(r3_);
    auto r4_ = co_await do_cli->envio.finalizar();
    EXPECT_TRUE(r4_);
    auto resposta = co_await stream->recepcao.ler_ate_o_fim(10);
    EXPECT_TRUE(resposta);
    if (resposta) {
      EXPECT_EQ(*resposta, ola);
    }
    EXPECT_GT(conexao->max_datagrama(), 1000u);
  });
}

INSTANTIATE_TEST_SUITE_P(Familias, EndpointsNoLoopback, ::testing::Values("127.0.0.1", "[::1]"));

TEST(EndpointQuic, cliente_sem_certificado_nao_conecta) {
  rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto srv = endpoint_servidor_no_socket(std::move(*criar_socket_udp(ex)));
    EndpointQuic cli(std::move(*criar_socket_udp(ex)), std::nullopt, *config_cliente_quic_com(std::nullopt));
    auto conexao = co_await cli.conectar(alvo(*srv->endpoint, "127.0.0.1"), 5s);
    EXPECT_FALSE(conexao);
    if (!conexao) {
      EXPECT_NE(conexao.error().texto().find("conexão recusada"), std::string::npos);
    }
  });
}

TEST(EndpointQuic, stream_unidirecional_le_ate_o_fim_com_limite) {
  rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto srv = endpoint_servidor_no_socket(std::move(*criar_socket_udp(ex)));
    auto cli = endpoint_cliente_no_socket(std::move(*criar_socket_udp(ex)));
    auto conexao = co_await cli->endpoint->conectar(alvo(*srv->endpoint, "127.0.0.1"));
    auto aceita = co_await srv->endpoint->aceitar();
    std::vector<std::uint8_t> quadro(200'000, 0x5a);
    for (std::size_t limite : {quadro.size(), quadro.size() - 1}) {
      auto envio = co_await conexao->abrir_uni();
      EXPECT_TRUE(envio);
      envio->definir_prioridade(5);
      auto r5_ = co_await envio->escrever_tudo(quadro);
      EXPECT_TRUE(r5_);
      auto r6_ = co_await envio->finalizar();
      EXPECT_TRUE(r6_);
      auto recepcao = co_await aceita->aceitar_uni();
      EXPECT_TRUE(recepcao);
      auto tudo = co_await recepcao->ler_ate_o_fim(limite);
      if (limite == quadro.size()) {
        EXPECT_TRUE(tudo && *tudo == quadro);
      } else {
        EXPECT_FALSE(tudo);
        if (!tudo) {
          EXPECT_EQ(tudo.error().tipo, ErroDeStream::Tipo::LimiteExcedido);
        }
      }
    }
  });
}

}  // namespace
}  // namespace qor::transport

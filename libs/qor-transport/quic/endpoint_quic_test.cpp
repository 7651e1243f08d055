// Two real endpoints over loopback.
#include "qor-transport/quic/endpoint_quic.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "qor-base/tarefa.hpp"
#include "qor-transport/quic/socket_udp.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs `corpo` to its end on a fresh loop; fails the test if it hangs.
// With `linhas` > 1, that many threads run the loop.
template <class F>
void rodar(F corpo, int linhas = 1) {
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
  std::vector<std::thread> outras;
  for (int i = 1; i < linhas; ++i) outras.emplace_back([&io] { io.run_for(20s); });
  io.run_for(20s);
  for (auto& t : outras) t.join();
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

// A read cancelled in every instant around the arrival of its byte, over and
// over: the cancellation must never touch the read once it has ended (the
// caller has moved on by then), and a cancelled read takes nothing from the
// stream.
TEST(EndpointQuic, leitura_cancelada_enquanto_o_dado_chega) {
  rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto srv = endpoint_servidor_no_socket(std::move(*criar_socket_udp(ex)));
    auto cli = endpoint_cliente_no_socket(std::move(*criar_socket_udp(ex)));
    auto conexao = co_await cli->endpoint->conectar(alvo(*srv->endpoint, "127.0.0.1"));
    EXPECT_TRUE(conexao);
    if (!conexao) co_return;
    auto aceita = co_await srv->endpoint->aceitar();
    EXPECT_TRUE(aceita);
    if (!aceita) co_return;
    auto stream = co_await conexao->abrir_bidi();
    EXPECT_TRUE(stream);
    if (!stream) co_return;
    std::vector<std::uint8_t> um{1};
    auto r1_ = co_await stream->envio.escrever_tudo(um);
    EXPECT_TRUE(r1_);
    auto do_cli = co_await aceita->aceitar_bidi();
    EXPECT_TRUE(do_cli);
    if (!do_cli) co_return;
    std::uint8_t primeiro = 0;
    std::span<std::uint8_t> destino(&primeiro, 1);
    auto r2_ = co_await do_cli->recepcao.ler_exato(destino);
    EXPECT_TRUE(r2_);

    std::size_t enviados = 0;
    std::size_t lidos = 0;
    for (int i = 0; i < 400; ++i) {
      bool leu = false;
      auto leitor = Tarefa::iniciar(
          ex,
          [](RecepcaoQuic& r, bool& leu) -> asio::awaitable<void> {
            std::uint8_t b = 0;
            std::span<std::uint8_t> d(&b, 1);
            auto x = co_await r.ler_exato(d);
            leu = x.has_value();
          }(do_cli->recepcao, leu),
          "leitor cancelado");
      auto r3_ = co_await stream->envio.escrever_tudo(um);
      EXPECT_TRUE(r3_);
      ++enviados;
      for (int k = 0; k < i % 40; ++k) co_await asio::post(ex, asio::use_awaitable);
      leitor.cancelar();
      while (!leitor.terminou()) co_await asio::post(ex, asio::use_awaitable);
      if (leu) ++lidos;
    }
    std::vector<std::uint8_t> resto(enviados - lidos);
    auto prazo = std::chrono::steady_clock::now() + 10s;
    auto r4_ = co_await do_cli->recepcao.ler_exato(resto, prazo);
    EXPECT_TRUE(r4_) << (r4_ ? "" : r4_.error().texto());
  }, 4);
}

}  // namespace
}  // namespace qor::transport

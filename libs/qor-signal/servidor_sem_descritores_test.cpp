// qorbridge-servidor at its limit of open files: the listener pauses instead
// of spinning on the failed accept, says so once, and serves again once
// descriptors come back.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "qor-signal/testes/processo_do_servidor.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::signal {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;

TEST(ServidorSemDescritores, PausaOAceiteComUmaLinhaEVoltaASerQuandoSobramDescritores) {
  testes::OpcoesDoProcesso o;
  o.log_em_tubo = true;
  o.descritores = 48;
  testes::ProcessoDoServidor servidor(o);
  ASSERT_TRUE(servidor.linha.starts_with("escutando ws://127.0.0.1:")) << servidor.linha;
  auto porta = static_cast<std::uint16_t>(std::stoi(servidor.campo("escutando ws://127.0.0.1:")));

  // Connections that never upgrade hold the server's descriptors until they go.
  net::io_context ctx;
  std::vector<net::ip::tcp::socket> enxurrada;
  net::ip::tcp::endpoint alvo(net::ip::make_address("127.0.0.1"), porta);
  for (int i = 0; i < 96; ++i) {
    enxurrada.emplace_back(ctx);
    enxurrada.back().connect(alvo);
  }
  ASSERT_TRUE(servidor.esperar_linha("aceitação pausada", 20s));
  enxurrada.clear();
  ASSERT_TRUE(servidor.esperar_linha("aceitação retomada", 30s));

  bool registrado = false;
  auto url = servidor.campo("escutando ");
  net::co_spawn(
      ctx,
      [&]() -> net::awaitable<void> {
        auto r = co_await transport::abrir_sinalizacao(std::nullopt, url, std::nullopt, std::nullopt);
        EXPECT_TRUE(r) << (r ? "" : r.error().texto());
        registrado = r.has_value();
        ctx.stop();
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  ctx.run_for(20s);
  EXPECT_TRUE(registrado);

  // However long the shortage lasted: one line as it began, one as it ended.
  std::size_t sobre_o_aceite = 0;
  for (const auto& l : servidor.linhas_do_log())
    if (l.find("aceitar conexão") != std::string::npos || l.find("aceitação") != std::string::npos) ++sobre_o_aceite;
  EXPECT_EQ(sobre_o_aceite, 2u);
}

}  // namespace
}  // namespace qor::signal

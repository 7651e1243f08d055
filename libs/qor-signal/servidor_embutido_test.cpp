/*
 * Starts the embedded server on a background thread, reaches it over loopback with the real
 * client, then asks for its port a second time. The coroutine does this work on the context's
 * thread while the test thread waits on a future. A separate test checks the address probe.
 */
#include "qor-signal/servidor_embutido.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <thread>

#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::signal {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;

// The embedded server runs until the process ends, on a context that lives as long.
net::io_context& contexto_do_processo() {
  static auto* ctx = new net::io_context;
  // Has to exist before the thread starts, because run() returns at once when the context has no
  // work.
  static auto* guarda = new auto(net::make_work_guard(*ctx));
  // Never deleted: destroying a joinable std::thread terminates the process.
  static auto* fio = new std::thread([] { ctx->run(); });
  (void)guarda;
  (void)fio;
  return *ctx;
}

TEST(ServidorEmbutido, SobeNaPortaPedidaAtendeNoLoopbackERecusaAMesmaPortaDeNovo) {
  bool feito = false;
  auto fim = net::co_spawn(
      contexto_do_processo(),
      [&]() -> net::awaitable<void> {
        auto r = co_await escutar_embutido(0);
        EXPECT_TRUE(r) << (r ? "" : r.error().texto());
        if (!r) co_return;
        EXPECT_EQ(r->ip, proto::EnderecoIp::v4({0, 0, 0, 0}));
        EXPECT_NE(r->porta, 0);

        auto c = co_await transport::abrir_sinalizacao(std::nullopt, "ws://127.0.0.1:" + std::to_string(r->porta),
                                                       std::nullopt, std::nullopt);
        EXPECT_TRUE(c) << (c ? "" : c.error().texto());
        // The services beside it are announced where the client reached the server.
        if (c) {
          EXPECT_EQ(c->first.rendezvous ? c->first.rendezvous->ip : proto::EnderecoIp{},
                    proto::EnderecoIp::v4({127, 0, 0, 1}));
        }

        // The first server still holds the port, so this bind has to fail.
        auto de_novo = co_await escutar_embutido(r->porta);
        EXPECT_FALSE(de_novo);
        if (!de_novo) {
          EXPECT_EQ(de_novo.error().texto(), std::error_code(EADDRINUSE, std::system_category()).message());
        }
        feito = true;
      },
      net::use_future);
  ASSERT_EQ(fim.wait_for(20s), std::future_status::ready);
  // Rethrows whatever escaped the coroutine.
  fim.get();
  EXPECT_TRUE(feito);
}

TEST(ServidorEmbutido, DescobreOEnderecoLocalRumoAoAlvo) {
  // A loopback target gives a loopback local address on any machine. Port 4567 is only copied into
  // the result, never bound.
  auto local = descobrir_ipv4_local(4567, *proto::EnderecoSocket::from_str("127.0.0.1:53"));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->para_texto(), "127.0.0.1:4567");
}

}  // namespace
}  // namespace qor::signal

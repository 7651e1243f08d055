/*
 * Exercises the asynchronous channel and the pieces built around it: the watched value, the
 * cancellable task, the interval and the forwarding of several sources into one channel. Most
 * tests start coroutines on a local io_context and run it on the test's own thread, so the
 * coroutines can share plain variables without locks. Moving a channel end into a coroutine ties
 * its life to that coroutine, and this is how many of the loops learn that the other side is gone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <variant>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/eventos.hpp"
#include "qor-base/intervalo.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-base/vigia.hpp"

namespace qor {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(Canal, receber_com_prazo_que_vence_nao_perde_mensagem) {
  asio::io_context io;
  auto [tx, rx] = criar_canal<int>(io.get_executor());
  std::vector<int> recebidas;
  int expirados = 0;
  // The lambda itself is handed over, not its result, so co_spawn keeps the captured `tx` alive
  // while the coroutine runs and drops it at the end. That drop is what ends the receiver.
  asio::co_spawn(
      io,
      [&, tx = std::move(tx)]() mutable -> asio::awaitable<void> {
        for (int i = 0; i < 200; ++i) {
          // Pauses go from 0 to 300 µs against a deadline of 100 µs, so some messages arrive in
          // time and others come after one or more expiries.
          asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::microseconds(i % 7 * 50));
          co_await t.async_wait(asio::use_awaitable);
          tx.tentar_enviar(i);
        }
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
        for (;;) {
          bool expirou = false;
          // Three outcomes: a value, an expired deadline, or neither, which means the sender is
          // gone and the queue is drained.
          auto v = co_await rx.receber_ate(std::chrono::steady_clock::now() + 100us, &expirou);
          if (v) recebidas.push_back(*v);
          else if (expirou) ++expirados;
          else co_return;
        }
      },
      asio::detached);
  io.run();
  ASSERT_EQ(recebidas.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(recebidas[i], i);
  // Without at least one expiry the test would have proved nothing about deadlines.
  EXPECT_GT(expirados, 0);
}

TEST(Canal, receber_cancelado_por_uma_corrida_nao_perde_mensagem) {
  using asio::experimental::awaitable_operators::operator||;
  asio::io_context io;
  auto [tx, rx] = criar_canal<int>(io.get_executor());
  std::vector<int> recebidas;
  asio::co_spawn(
      io,
      [&, tx = std::move(tx)]() mutable -> asio::awaitable<void> {
        for (int i = 0; i < 200; ++i) {
          asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::microseconds(i % 5 * 40));
          co_await t.async_wait(asio::use_awaitable);
          tx.tentar_enviar(i);
        }
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
        for (;;) {
          asio::steady_timer t(co_await asio::this_coro::executor, 60us);
          // The first to finish cancels the other. Index 0 is the reception; when the timer wins,
          // a message that arrives in the same moment has to stay queued for the next turn.
          auto r = co_await (rx.receber() || t.async_wait(asio::use_awaitable));
          if (r.index() == 0) {
            auto v = std::get<0>(r);
            // The reception won with nothing to give: the sender has ended, and the queue is
            // empty.
            if (!v) co_return;
            recebidas.push_back(*v);
          }
        }
      },
      asio::detached);
  io.run();
  ASSERT_EQ(recebidas.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(recebidas[i], i);
}

TEST(Canal, limitado_em_mensagens_e_bytes_e_fecha_dos_dois_lados) {
  asio::io_context io;
  auto [tx, rx] = criar_canal<std::string>(io.get_executor(), {.mensagens = 3, .bytes = 10},
                                           [](const std::string& s) { return s.size(); });
  EXPECT_EQ(tx.tentar_enviar("aaaaaaaaaaaa"), ResultadoDoEnvio::Enviado);  // alone, larger than the cap
  // One byte more on top of 12 is over the limit of 10, since the exception for large messages
  // holds only for an empty queue.
  EXPECT_EQ(tx.tentar_enviar("b"), ResultadoDoEnvio::Cheio);
  EXPECT_EQ(rx.tentar_receber(), "aaaaaaaaaaaa");
  EXPECT_EQ(tx.tentar_enviar("1"), ResultadoDoEnvio::Enviado);
  EXPECT_EQ(tx.tentar_enviar("2"), ResultadoDoEnvio::Enviado);
  EXPECT_EQ(tx.tentar_enviar("3"), ResultadoDoEnvio::Enviado);
  // Just 3 bytes are queued here, so the refusal comes from the limit of three messages.
  EXPECT_EQ(tx.tentar_enviar("4"), ResultadoDoEnvio::Cheio);

  bool enviou = false;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { enviou = co_await tx.enviar("4"); }, asio::detached);
  io.run_for(5ms);
  EXPECT_FALSE(enviou);
  EXPECT_EQ(rx.tentar_receber(), "1");
  // A run that ended for lack of work leaves the context stopped, and the next one would return at
  // once without this call.
  io.restart();
  io.run_for(5ms);
  EXPECT_TRUE(enviou);

  // Starts with a value so that its absence at the end proves the coroutine left its loop.
  std::optional<std::string> fim = "x";
  std::vector<std::string> resto;
  asio::co_spawn(
      io,
      [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
        while (auto v = co_await rx.receber()) resto.push_back(*v);
        fim = std::nullopt;
      },
      asio::detached);
  { auto morto = std::move(tx); }
  io.restart();
  io.run();
  EXPECT_EQ(resto, (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_FALSE(fim);
}

TEST(Canal, envio_falha_quando_o_receptor_se_foi) {
  asio::io_context io;
  auto [tx, rx] = criar_canal<int>(io.get_executor(), {.mensagens = 1});
  EXPECT_EQ(tx.tentar_enviar(1), ResultadoDoEnvio::Enviado);
  std::vector<bool> resultados;
  for (int i = 0; i < 2; ++i)
    asio::co_spawn(io, [&, i]() -> asio::awaitable<void> { resultados.push_back(co_await tx.enviar(i)); },
                   asio::detached);
  // Gives both senders time to find the channel full and start waiting.
  io.run_for(2ms);
  rx.fechar();
  io.restart();
  io.run();
  // Closing wakes the senders, and one that fails notifies the next, so neither stays stuck behind
  // the other.
  EXPECT_EQ(resultados, (std::vector<bool>{false, false}));
  EXPECT_EQ(tx.tentar_enviar(3), ResultadoDoEnvio::Fechado);
}

TEST(Canal, entre_threads_o_prazo_acorda_quem_espera_e_nada_se_perde) {
  auto [tx, rx] = criar_canal_entre_threads<int>();
  // Nothing comes: the wait ends at its instant, not before.
  const auto antes = std::chrono::steady_clock::now();
  // `tx` is still alive and sends nothing, so the deadline is the only thing that can end this
  // wait.
  EXPECT_FALSE(rx.receber_bloqueando_ate(antes + 30ms));
  EXPECT_GE(std::chrono::steady_clock::now() - antes, 30ms);
  // A message sent from another thread wakes the wait long before its deadline.
  std::thread outra([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 100; ++i) tx.tentar_enviar(i);
  });
  std::vector<int> recebidas;
  const auto inicio = std::chrono::steady_clock::now();
  while (auto v = rx.receber_bloqueando_ate(inicio + 60s)) recebidas.push_back(*v);
  outra.join();
  // The loop above ends the same way on the deadline or on the last sender leaving; finishing well
  // under 60 s tells which one it was. The sender goes when the thread's lambda is destroyed.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 30s) << "o fim dos remetentes encerra a espera";
  ASSERT_EQ(recebidas.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(recebidas[i], i);
}

TEST(Vigia, leitores_veem_o_ultimo_valor_e_o_fim_do_emissor) {
  asio::io_context io;
  auto [tx, rx] = criar_vigia<int>(io.get_executor(), 1);
  auto rx2 = tx.novo_leitor();
  std::vector<int> vistos;
  bool fim = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        while (co_await rx.mudou()) vistos.push_back(rx.valor());
        fim = true;
      },
      asio::detached);
  // Lets the reader reach its wait before the values change.
  io.run_for(1ms);
  tx.definir(2);
  tx.definir(3);
  io.restart();
  io.run_for(1ms);
  EXPECT_TRUE(tx.tem_leitores());
  { auto morto = std::move(tx); }
  io.restart();
  io.run();
  // The initial 1 is not reported as a change, and 2 is replaced by 3 before the loop runs again,
  // so the reader wakes once and sees the latest value.
  EXPECT_EQ(vistos, std::vector<int>{3});
  EXPECT_TRUE(fim);
  // This reader never waited, and still reads the last value after the emitter is gone.
  EXPECT_EQ(rx2.valor(), 3);
}

// Takes the receiver by value, so it lives in the coroutine's frame and closes the channel when
// that frame goes. `acabou` is a reference and must outlive the task.
asio::awaitable<void> esperar_uma(Receptor<int> rx, bool& acabou) {
  co_await rx.receber();
  acabou = true;
}

TEST(Tarefa, cancelada_ao_ser_descartada) {
  asio::io_context io;
  bool acabou = false;
  auto [tx, rx] = criar_canal<int>(io.get_executor());
  {
    auto t = Tarefa::iniciar(io.get_executor(), esperar_uma(std::move(rx), acabou), "teste");
    io.run_for(1ms);
    EXPECT_FALSE(t.terminou());
  }
  io.restart();
  io.run();
  // Cancelling makes `receber` return nothing rather than throw, so the coroutine still reaches
  // its last line once the loop runs again.
  EXPECT_TRUE(acabou);
  EXPECT_EQ(tx.tentar_enviar(1), ResultadoDoEnvio::Fechado);
}

TEST(Intervalo, tique_atrasado_adia_os_seguintes) {
  asio::io_context io;
  std::vector<std::chrono::steady_clock::time_point> tiques;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        Intervalo iv(co_await asio::this_coro::executor, 10ms);
        for (int i = 0; i < 3; ++i) {
          co_await iv.proximo();
          tiques.push_back(std::chrono::steady_clock::now());
          // Sleeping 35 ms after the first tick overshoots a period of 10 ms several times; the
          // ticks missed must not come in a burst.
          if (i == 0) {
            asio::steady_timer t(co_await asio::this_coro::executor, 35ms);
            co_await t.async_wait(asio::use_awaitable);
          }
        }
      },
      asio::detached);
  io.run();
  ASSERT_EQ(tiques.size(), 3u);
  // The late second tick comes at once; the third a whole period after it.
  EXPECT_GE(tiques[2] - tiques[1], 10ms);
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// Each source gets its own type, so the variant tells where a number came from even though both
// carry an int.
struct DeA {
  int v;
};
struct DeB {
  int v;
};
struct Prazo {};
using Evento = std::variant<DeA, DeB, Prazo>;

TEST(Eventos, um_laco_espera_por_varias_fontes_num_so_canal_sem_perder_nada) {
  asio::io_context io;
  auto ex = io.get_executor();
  auto [tx_a, rx_a] = criar_canal<int>(ex);
  auto [tx_b, rx_b] = criar_canal<int>(ex);
  // The small limit makes the forwarders wait for the reader, so one source cannot fill the
  // channel with its whole backlog.
  auto [tx, rx] = criar_canal<Evento>(ex, {.mensagens = 4});
  auto fa = encaminhar(std::move(rx_a), tx, [](int v) { return Evento{DeA{v}}; });
  auto fb = encaminhar(std::move(rx_b), tx, [](int v) { return Evento{DeB{v}}; });
  auto fp = evento_no_prazo(std::chrono::steady_clock::now() + 20ms, tx, Evento{Prazo{}});
  // The tasks are kept in variables because discarding one cancels it.
  Tarefa ta = Tarefa::iniciar(ex, std::move(fa), "a"), tb = Tarefa::iniciar(ex, std::move(fb), "b"),
         tp = Tarefa::iniciar(ex, std::move(fp), "prazo");
  { auto solto = std::move(tx); }
  // The loop is not running yet, so both sources hold all 100 messages before any is forwarded;
  // being unbounded, they refuse none.
  for (int i = 0; i < 100; ++i) {
    tx_a.tentar_enviar(i);
    tx_b.tentar_enviar(i);
  }
  int de_a = 0, de_b = 0, ultimo_a = -1, ultimo_b = -1;
  bool prazo = false;
  // Every message and the deadline, in whatever order a slow machine gives
  // them: the deadline may come before or after the last message.
  asio::co_spawn(
      io,
      [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
        while (!prazo || de_a < 100 || de_b < 100) {
          auto e = co_await rx.receber();
          if (!e) {
            ADD_FAILURE() << "o canal fechou antes de tudo chegar";
            break;
          }
          if (auto* a = std::get_if<DeA>(&*e)) {
            // Order is checked per source, starting from -1: each number must be the one right
            // after the last from the same side, whatever came in between.
            EXPECT_EQ(a->v, ultimo_a + 1);
            ultimo_a = a->v;
            ++de_a;
          } else if (auto* b = std::get_if<DeB>(&*e)) {
            EXPECT_EQ(b->v, ultimo_b + 1);
            ultimo_b = b->v;
            ++de_b;
          } else {
            prazo = true;
          }
          // While both sources have something, neither runs far ahead.
          if (de_a < 100 && de_b < 100) {
            EXPECT_LE(std::abs(de_a - de_b), 8);
          }
        }
        // `tx_a` and `tx_b` are still alive, so the forwarders would go on waiting and keep the
        // run busy until its limit.
        io.stop();
      },
      asio::detached);
  // The limit turns a lost message into failed counts below instead of a test that hangs.
  io.run_for(30s);
  EXPECT_EQ(de_a, 100);
  EXPECT_EQ(de_b, 100);
  EXPECT_TRUE(prazo);
}

// A loop destroyed while its coroutines still hold both ends of a channel: the
// frames go in whatever order the shutdown takes them, and the end that goes
// first must not wake the wait that the shutdown already dropped. On the
// loop itself and on tasks' own strands.
TEST(Canal, laco_destruido_com_as_duas_pontas_presas_em_corrotinas) {
  for (bool em_tarefas : {false, true}) {
    asio::io_context io;
    auto [tx, rx] = criar_canal<int>(io.get_executor());
    // This lambda is called at once and its closure dies right after, so the receiver is passed as
    // a parameter, which lives in the coroutine's frame. A capture would be left dangling.
    auto receptor = [](Receptor<int> rx) -> asio::awaitable<void> { co_await rx.receber(); }(std::move(rx));
    auto remetente = [](Remetente<int> tx) -> asio::awaitable<void> {
      auto segura = std::move(tx);
      // One hour is far longer than the test, so the coroutine is still suspended, holding the
      // sender, when the context is destroyed.
      asio::steady_timer t(co_await asio::this_coro::executor, 1h);
      co_await t.async_wait(asio::use_awaitable);
    }(std::move(tx));
    if (em_tarefas) {
      // Detached, since the temporary task would otherwise cancel its coroutine at the end of the
      // statement.
      Tarefa::iniciar(io.get_executor(), std::move(receptor), "receptor").destacar();
      Tarefa::iniciar(io.get_executor(), std::move(remetente), "remetente").destacar();
    } else {
      asio::co_spawn(io, std::move(receptor), asio::detached);
      asio::co_spawn(io, std::move(remetente), asio::detached);
    }
    // Runs what is ready without waiting, which takes both coroutines to their suspension points.
    // The context is then destroyed at the end of the turn, and getting through that without a
    // crash is the whole check.
    io.poll();
  }
}

}  // namespace
}  // namespace qor

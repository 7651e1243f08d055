// A synthetic 60 fps screen stream (deltas of about 10 KB, a 30 KB keyframe
// every 2 s) between two QUIC endpoints over loopback for 10 s, through a UDP
// proxy that loses a seeded share of the datagrams (the host's only, or both
// ways). Host, viewer and proxy each run on a thread of their own, so each
// side's CPU time is its own.
//
// Reported per loss rate: frames delivered in order, the median and 99th
// percentile delay from `enviar_quadro` to the frame's release by the
// ordering task, and CPU time per frame on each side. The first frame of a
// session always waits 50 ms for a predecessor that cannot come, and the two
// after it wait behind it: three of the 600 delays are start-up.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "qor-transport/midia/midia_quic_conexao_quic.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"
#include "qor-transport/midia/midia_quic_recepcao.hpp"
#include "qor-transport/quic/socket_udp.hpp"
#include "qor-transport/testes/midia_quic_proxy_com_perda.hpp"

namespace {

namespace asio = boost::asio;
using namespace qor::transport;
using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

constexpr std::uint32_t kQuadrosPorSegundo = 60;
constexpr std::uint32_t kQuadros = 10 * kQuadrosPorSegundo;

bool eh_chave(std::uint32_t i) { return i % (2 * kQuadrosPorSegundo) == 0; }

std::vector<std::uint8_t> quadro(std::uint32_t i, std::mt19937& g) {
  std::size_t n = eh_chave(i) ? 30000 : 9000 + g() % 2000;
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(g());
  return v;
}

std::chrono::nanoseconds tempo(std::uint32_t i) { return std::chrono::nanoseconds(i * 1000000000ull / 90000 + 1); }

double cpu_da_thread_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct Lado {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> trabalho = asio::make_work_guard(io);
  std::thread thread;
  std::promise<double> cpu;
  void iniciar() {
    thread = std::thread([this] {
      io.run();
      cpu.set_value(cpu_da_thread_us());
    });
  }
  void parar() {
    trabalho.reset();
    io.stop();
    thread.join();
  }
};

asio::awaitable<void> esperar_ate(Relogio::time_point t) {
  asio::steady_timer timer(co_await asio::this_coro::executor, t);
  co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<std::expected<void, ErroDeTransporte>> enviar(EnvioDeVideo& v, std::vector<std::uint8_t> q, bool chave,
                                                              std::chrono::nanoseconds t) {
  return v.enviar_quadro(BytesCompartilhados(std::move(q)), chave, t);
}

void BM_midia_quic(benchmark::State& state) {
  const double perda = static_cast<double>(state.range(0)) / 100.0;
  for (auto _ : state) {
    Lado host, viewer, meio;
    auto srv = endpoint_servidor_no_socket(std::move(*criar_socket_udp(host.io.get_executor())));
    auto cli = endpoint_cliente_no_socket(std::move(*criar_socket_udp(viewer.io.get_executor())));
    if (!srv || !cli) {
      state.SkipWithError("endpoints");
      return;
    }
    qor::transport::teste::ProxyComPerda proxy(
        meio.io.get_executor(), *srv->endpoint->endereco_local(), perda, 2026,
        state.range(1) ? qor::transport::teste::ProxyComPerda::Sentido::Ambos
                       : qor::transport::teste::ProxyComPerda::Sentido::DoServidor);
    host.iniciar();
    viewer.iniciar();
    meio.iniciar();

    auto aceita = asio::co_spawn(host.io, srv->endpoint->aceitar(), asio::use_future);
    auto conectar = [&]() -> asio::awaitable<std::optional<ConexaoQuic>> {
      auto c = co_await cli->endpoint->conectar(proxy.endereco());
      if (!c) co_return std::nullopt;
      co_return std::move(*c);
    };
    auto conexao = asio::co_spawn(viewer.io, conectar(), asio::use_future).get();
    auto conexao_host = aceita.get();
    if (!conexao || !conexao_host) {
      state.SkipWithError("conexão");
      return;
    }
    asio::post(meio.io, [&] { proxy.ligar_perda(); });

    auto video = *EnvioDeVideoQuic::criar(conexao_de_midia(*conexao_host, host.io.get_executor()), true, nullptr);
    auto recepcao = abrir_recepcao_quic(conexao_de_midia(*conexao, viewer.io.get_executor()), 8, 8);

    std::vector<Relogio::time_point> enviado(kQuadros);
    std::vector<double> atrasos_ms;
    std::size_t em_ordem = 0, entregues = 0;
    std::promise<void> fim_da_leitura;
    asio::co_spawn(
        viewer.io,
        [&]() -> asio::awaitable<void> {
          std::optional<std::uint32_t> anterior;
          while (auto q = co_await recepcao.video.receber()) {
            auto agora = Relogio::now();
            ++entregues;
            if (!anterior || q->carimbo > *anterior) ++em_ordem;
            anterior = q->carimbo;
            if (q->carimbo < kQuadros)
              atrasos_ms.push_back(std::chrono::duration<double, std::milli>(agora - enviado[q->carimbo]).count());
          }
          fim_da_leitura.set_value();
        },
        asio::detached);
    asio::co_spawn(
        viewer.io,
        [&]() -> asio::awaitable<void> {
          while (auto p = co_await recepcao.reenvios.receber()) video->reenviar(p->frame_id, p->fragmentos);
        },
        asio::detached);

    std::mt19937 g(7);
    std::vector<std::vector<std::uint8_t>> quadros;
    for (std::uint32_t i = 0; i < kQuadros; ++i) quadros.push_back(quadro(i, g));
    auto envio = asio::co_spawn(
        host.io,
        [&]() -> asio::awaitable<void> {
          auto inicio = Relogio::now();
          for (std::uint32_t i = 0; i < kQuadros; ++i) {
            co_await esperar_ate(inicio + std::chrono::microseconds(1000000ull * i / kQuadrosPorSegundo));
            enviado[i] = Relogio::now();
            co_await enviar(*video, std::move(quadros[i]), eh_chave(i), tempo(i));
          }
          co_await esperar_ate(Relogio::now() + 300ms);
        },
        asio::use_future);
    envio.get();
    conexao->fechar(0, "fim");
    conexao_host->fechar(0, "fim");
    fim_da_leitura.get_future().wait_for(5s);

    host.parar();
    viewer.parar();
    meio.parar();
    std::sort(atrasos_ms.begin(), atrasos_ms.end());
    auto percentil = [&](double p) {
      return atrasos_ms.empty() ? 0.0 : atrasos_ms[std::min(atrasos_ms.size() - 1, static_cast<std::size_t>(p * atrasos_ms.size()))];
    };
    state.counters["quadros"] = kQuadros;
    state.counters["entregues_em_ordem"] = static_cast<double>(em_ordem);
    state.counters["entregues_pct"] = 100.0 * static_cast<double>(em_ordem) / kQuadros;
    state.counters["atraso_mediano_ms"] = percentil(0.5);
    state.counters["atraso_p99_ms"] = percentil(0.99);
    state.counters["cpu_host_us_por_quadro"] = host.cpu.get_future().get() / kQuadros;
    state.counters["cpu_viewer_us_por_quadro"] = viewer.cpu.get_future().get() / kQuadros;
    state.counters["fragmentos_reenviados"] = static_cast<double>(video->fragmentos_reenviados());
    state.counters["perdidos_no_caminho"] = static_cast<double>(proxy.perdidos());
  }
}

// Arguments: loss in percent; whether the viewer's packets (its
// acknowledgements) are lost too, or only the host's.
BENCHMARK(BM_midia_quic)
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The signalling server under N clients (100, 1,000, 5,000) that register
// and then ping every second: registrations per second, the server's memory per
// connected client, and the latency of a relay between two more clients
// under that load. The server runs in a child process of its own, so its
// memory is measured apart from the clients'.
//
// Then the server under abuse, with its real per-address limits: a pair of
// clients pings and relays while 1,000 attackers, each from its own loopback
// address, flood the pair's host with connection requests, or guess resume
// tokens. The clean run of the same pair, beside them, is the baseline: ping
// and relay p95, and the server's largest memory.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "qor-signal/servidor_de_sinalizacao.hpp"
#include "qor-signal/testes/enxurrada.hpp"
#include "qor-proto/server_message.hpp"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using net::ip::tcp;
using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

// The server in a child; its port comes back through a pipe.
struct Servidor {
  pid_t pid = -1;
  std::uint16_t porta = 0;

  // Without the real limits every client may come from 127.0.0.1.
  explicit Servidor(bool limites_reais = false) {
    int tubo[2];
    if (::pipe(tubo) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(tubo[0]);
      net::io_context ctx;
      qor::signal::ConfigDoServidor cfg;
      cfg.endereco = *qor::proto::EnderecoSocket::from_str("127.0.0.1:0");
      // Every client comes from 127.0.0.1: the per-address limits would hold them back.
      auto& l = cfg.registro.limites;
      if (!limites_reais)
        for (auto* t : {&l.conexoes_novas, &l.hello, &l.connect, &l.relay, &l.respond, &l.resume, &l.disconnect,
                        &l.ping, &l.login, &l.enroll, &l.presence})
          *t = {1e9, 1e9};
      auto s = qor::signal::ServidorDeSinalizacao::iniciar(ctx, cfg);
      std::uint16_t p = s ? (*s)->endereco().porta : 0;
      if (::write(tubo[1], &p, sizeof p) != sizeof p) ::_exit(1);
      ::close(tubo[1]);
      ctx.run();
      ::_exit(0);
    }
    ::close(tubo[1]);
    if (::read(tubo[0], &porta, sizeof porta) != sizeof porta) porta = 0;
    ::close(tubo[0]);
  }
  ~Servidor() { parar(); }
  void parar() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  long rss_kib() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string chave;
    long valor = 0;
    while (f >> chave) {
      if (chave == "VmRSS:") {
        f >> valor;
        return valor;
      }
      f.ignore(1 << 16, '\n');
    }
    return 0;
  }
};

// A bare WebSocket client, so the clients' own cost (the signalling client
// builds a TLS configuration for every connection) does not hide the server's.
using Ws = websocket::stream<beast::tcp_stream>;

net::awaitable<std::optional<std::string>> trocar(Ws& ws, std::string texto) {
  ws.text(true);
  auto [ew, nw] = co_await ws.async_write(net::buffer(texto), net::as_tuple(net::use_awaitable));
  (void)nw;
  if (ew) co_return std::nullopt;
  beast::flat_buffer b;
  auto [er, nr] = co_await ws.async_read(b, net::as_tuple(net::use_awaitable));
  (void)nr;
  if (er) co_return std::nullopt;
  co_return beast::buffers_to_string(b.data());
}

net::awaitable<std::optional<std::string>> ler(Ws& ws) {
  beast::flat_buffer b;
  auto [er, nr] = co_await ws.async_read(b, net::as_tuple(net::use_awaitable));
  (void)nr;
  if (er) co_return std::nullopt;
  co_return beast::buffers_to_string(b.data());
}

net::awaitable<bool> enviar(Ws& ws, std::string texto) {
  ws.text(true);
  auto [ew, nw] = co_await ws.async_write(net::buffer(texto), net::as_tuple(net::use_awaitable));
  (void)nw;
  co_return !ew;
}

// Connects and registers; the welcome's assigned ID, or nothing.
net::awaitable<std::optional<qor::proto::PeerId>> registrar(Ws& ws, std::uint16_t porta) {
  auto [ec] = co_await beast::get_lowest_layer(ws).async_connect(
      tcp::endpoint(net::ip::make_address("127.0.0.1"), porta), net::as_tuple(net::use_awaitable));
  if (ec) co_return std::nullopt;
  beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
  auto [eh] = co_await ws.async_handshake("127.0.0.1", "/", net::as_tuple(net::use_awaitable));
  if (eh) co_return std::nullopt;
  auto w = co_await trocar(ws, R"({"type":"hello","protocol_version":1,"desired_id":null,"retomada":true})");
  if (!w) co_return std::nullopt;
  auto m = qor::proto::ler_server_message(*w);
  auto* welcome = m ? std::get_if<qor::proto::ServerMessage::Welcome>(&m->v) : nullptr;
  if (!welcome) co_return std::nullopt;
  co_return welcome->assigned_id;
}

// Pings once a second and reads the pong, until the connection ends.
net::awaitable<void> pingar(std::shared_ptr<Ws> ws) {
  net::steady_timer t(ws->get_executor());
  for (;;) {
    t.expires_after(1s);
    auto [ec] = co_await t.async_wait(net::as_tuple(net::use_awaitable));
    if (ec || !co_await trocar(*ws, R"({"type":"ping"})")) co_return;
  }
}

struct SessaoAberta {
  std::string numero;
  qor::proto::PeerId alvo;  // b's ID
};

// Registers two clients and opens a session from `a` to `b`.
net::awaitable<std::optional<SessaoAberta>> abrir_sessao(Ws& a, Ws& b, std::uint16_t porta) {
  auto id_a = co_await registrar(a, porta);
  auto id_b = co_await registrar(b, porta);
  if (!id_a || !id_b) co_return std::nullopt;
  co_await enviar(a, R"({"type":"connect","target":")" + id_b->para_texto() + R"("})");
  auto pedido = co_await ler(b);
  if (!pedido) co_return std::nullopt;
  auto m = qor::proto::ler_server_message(*pedido);
  auto* req = m ? std::get_if<qor::proto::ServerMessage::ConnectionRequest>(&m->v) : nullptr;
  if (!req) co_return std::nullopt;
  auto sessao = std::to_string(req->session.valor);
  co_await enviar(b, R"({"type":"respond","session":)" + sessao + R"(,"accepted":true})");
  co_await ler(a);
  co_return SessaoAberta{sessao, *id_b};
}

double percentil(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_ServidorDeSinalizacao(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Servidor servidor;
    if (servidor.porta == 0) {
      state.SkipWithError("o servidor não subiu");
      return;
    }
    long rss_antes = servidor.rss_kib();

    net::io_context ctx;
    std::vector<std::shared_ptr<Ws>> clientes;
    double segundos_do_registro = 0;
    std::vector<double> latencias_ms;
    bool ok = true;
    net::co_spawn(
        ctx,
        [&]() -> net::awaitable<void> {
          // Registrations, 64 at a time.
          auto inicio = Relogio::now();
          std::size_t abertos = 0, prontos = 0;
          int em_voo = 0;
          net::steady_timer espera(ctx);
          while (prontos < n && ok) {
            while (em_voo < 64 && abertos < n) {
              ++em_voo;
              ++abertos;
              net::co_spawn(
                  ctx,
                  [&]() -> net::awaitable<void> {
                    auto ws = std::make_shared<Ws>(ctx);
                    if (co_await registrar(*ws, servidor.porta)) {
                      clientes.push_back(ws);
                      ++prontos;
                      net::co_spawn(ctx, pingar(ws), net::detached);
                    } else {
                      ok = false;
                    }
                    --em_voo;
                    espera.cancel();
                  },
                  net::detached);
            }
            espera.expires_after(10s);
            co_await espera.async_wait(net::as_tuple(net::use_awaitable));
          }
          segundos_do_registro = std::chrono::duration<double>(Relogio::now() - inicio).count();
          if (!ok) co_return;

          // A relay between two more clients while the others ping.
          Ws a(ctx), b(ctx);
          auto aberta = co_await abrir_sessao(a, b, servidor.porta);
          if (!aberta) {
            ok = false;
            co_return;
          }
          const std::string sessao = aberta->numero;
          auto relay = R"({"type":"relay","session":)" + sessao + R"(,"payload":{"kind":"punch_now","round":1}})";
          for (int i = 0; i < 2000; ++i) {
            auto t0 = Relogio::now();
            if (!co_await enviar(a, relay) || !co_await ler(b)) {
              ok = false;
              co_return;
            }
            latencias_ms.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - t0).count());
          }
          ctx.stop();
        },
        net::detached);
    ctx.run_for(300s);
    long rss_depois = servidor.rss_kib();
    servidor.parar();
    if (!ok) {
      state.SkipWithError("um cliente não conseguiu entrar");
      return;
    }
    state.SetIterationTime(segundos_do_registro);
    state.counters["registros_por_s"] = static_cast<double>(n) / segundos_do_registro;
    state.counters["kib_por_cliente"] = static_cast<double>(rss_depois - rss_antes) / static_cast<double>(n + 2);
    state.counters["servidor_mib"] = static_cast<double>(rss_depois) / 1024.0;
    state.counters["relay_p50_ms"] = percentil(latencias_ms, 0.5);
    state.counters["relay_p99_ms"] = percentil(latencias_ms, 0.99);
  }
}
BENCHMARK(BM_ServidorDeSinalizacao)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The next message that holds `tipo`, skipping others (the host also gets the
// flood's connection requests).
net::awaitable<bool> ler_ate(Ws& ws, std::string_view tipo) {
  for (;;) {
    auto m = co_await ler(ws);
    if (!m) co_return false;
    if (m->find(tipo) != std::string::npos) co_return true;
  }
}

enum class Cenario { Limpo, EnxurradaDePedidos, RetomadasAdivinhadas };
constexpr int kVoltas = 150;

void BM_ParSobAbuso(benchmark::State& state) {
  const auto cenario = static_cast<Cenario>(state.range(0));
  for (auto _ : state) {
    Servidor servidor(true);
    if (servidor.porta == 0) {
      state.SkipWithError("o servidor não subiu");
      return;
    }
    net::io_context ctx;
    std::vector<double> pings_ms, relays_ms;
    long maior_rss = 0;
    bool ok = true;
    std::size_t atacantes_servidos = 0;
    int ondas = 0;
    long maior_rss_no_ataque = 0;
    std::atomic<bool> medindo = true;
    net::io_context ctx_do_ataque;
    std::thread ataque;
    net::co_spawn(
        ctx,
        [&]() -> net::awaitable<void> {
          Ws a(ctx), b(ctx);
          auto aberta = co_await abrir_sessao(a, b, servidor.porta);
          if (!aberta) {
            ok = false;
            co_return;
          }
          const std::string sessao = aberta->numero;
          // Floods one after another for as long as the pair is measured, on
          // a thread of their own, so the pair's times are the server's and
          // not the attackers' turns on this one.
          if (cenario != Cenario::Limpo) {
            qor::signal::testes::Enxurrada e;
            e.porta = servidor.porta;
            e.alvo = aberta->alvo;
            e.atacantes = 1000;
            e.mensagens_por_atacante = 8;
            e.ataque = cenario == Cenario::EnxurradaDePedidos ? qor::signal::testes::Ataque::Pedidos
                                                               : qor::signal::testes::Ataque::Retomadas;
            net::co_spawn(
                ctx_do_ataque,
                [&, e]() -> net::awaitable<void> {
                  while (medindo) {
                    auto r = co_await qor::signal::testes::inundar(e);
                    atacantes_servidos += r.prontos;
                    ++ondas;
                    maior_rss_no_ataque = std::max(maior_rss_no_ataque, servidor.rss_kib());
                  }
                },
                net::detached);
            ataque = std::thread([&] {
              auto trabalho = net::make_work_guard(ctx_do_ataque);
              ctx_do_ataque.run();
            });
          }
          auto relay = R"({"type":"relay","session":)" + sessao + R"(,"payload":{"kind":"punch_now","round":1}})";
          // Paced as a client is, within the per-address limits of ping (10/s).
          net::steady_timer ritmo(ctx);
          for (int i = 0; i < kVoltas; ++i) {
            ritmo.expires_after(120ms);
            co_await ritmo.async_wait(net::use_awaitable);
            auto t0 = Relogio::now();
            bool foi = co_await enviar(a, relay);
            if (foi) foi = co_await ler_ate(b, "\"relay\"");
            auto t1 = Relogio::now();
            if (foi) foi = co_await enviar(a, R"({"type":"ping"})");
            if (foi) foi = co_await ler_ate(a, "\"pong\"");
            if (!foi) {
              ok = false;
              co_return;
            }
            relays_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            pings_ms.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - t1).count());
            if (i % 10 == 0) maior_rss = std::max(maior_rss, servidor.rss_kib());
          }
          ctx.stop();
        },
        net::detached);
    auto inicio = Relogio::now();
    ctx.run_for(300s);
    medindo = false;
    ctx_do_ataque.stop();
    if (ataque.joinable()) ataque.join();
    maior_rss = std::max(maior_rss, maior_rss_no_ataque);
    servidor.parar();
    if (!ok) {
      state.SkipWithError("o par perdeu a conexão");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Relogio::now() - inicio).count());
    state.counters["voltas"] = static_cast<double>(relays_ms.size());
    state.counters["ondas"] = ondas;
    state.counters["atacantes_servidos"] = static_cast<double>(atacantes_servidos);
    state.counters["ping_p95_ms"] = percentil(pings_ms, 0.95);
    state.counters["relay_p95_ms"] = percentil(relays_ms, 0.95);
    state.counters["servidor_mib"] = static_cast<double>(maior_rss) / 1024.0;
  }
}
BENCHMARK(BM_ParSobAbuso)
    ->ArgName("cenario")  // 0 limpo (the baseline), 1 enxurrada de pedidos, 2 retomadas adivinhadas
    ->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

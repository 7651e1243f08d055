// The control channel over QUIC on loopback, in one process, beside plain UDP
// and TCP measured in the same run: the `x_udp` and `x_tcp` counters are the
// ratios of our layer to the plain sockets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "qor-transport/quic/canal_quic_autenticado.hpp"
#include "qor-transport/quic/endpoint_quic.hpp"
#include "qor-transport/quic/socket_udp.hpp"

namespace {

namespace asio = boost::asio;
using namespace qor::transport;

constexpr std::size_t kPequena = 64;
// 8u << 20 is 8,388,608 bytes.
constexpr std::size_t kGrande = 8u << 20;

// The plain-socket benchmarks leave their results here for the QUIC ones to divide by. Each run
// overwrites the value, so the last repetition's figure is the one used. Zero means the baseline
// has not run, and the ratio is then left out.
double g_udp_us = 0;    // per round trip
double g_tcp_mbs = 0;   // MB/s

// Runs one coroutine to its end on a fresh io_context. The lambda holds corpo by reference, which
// is sound because run() blocks here until no work is left, detached coroutines included.
template <class F>
void rodar(F corpo) {
  asio::io_context io;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::any_io_executor ex = io.get_executor();
        co_await corpo(ex);
      },
      [](std::exception_ptr e) {
        // Rethrowing from the completion handler carries the failure out of io.run() to the
        // benchmark instead of losing it.
        if (e) std::rethrow_exception(e);
      });
  io.run();
}

// Members are destroyed in reverse order of declaration, so the channels go before the endpoints
// they run over.
struct Canais {
  std::unique_ptr<EndpointQuic> host_ep, viewer_ep;
  std::unique_ptr<CanalDeControle> viewer, host;
};

// Builds one side's authenticated channel on an established connection. Both sides need it in
// progress at once, since each waits for the other's messages.
asio::awaitable<std::unique_ptr<CanalDeControle>> lado(ConexaoQuic c, std::string fp, PapelDoPeer papel) {
  // An expected needs some value before the role is known. This error is a placeholder that either
  // branch below replaces.
  std::expected<StreamBidi, ErroDeTransporte> s = std::unexpected(erro::SessaoEncerrada{});
  // The two roles must differ: the offerer opens the stream that the answerer accepts.
  if (papel == PapelDoPeer::Offerer)
    s = co_await c.abrir_bidi();
  else
    s = co_await c.aceitar_bidi();
  auto ctx = identidades_do_canal_quic(c, fp, papel, 1, *qor::proto::PeerId::novo(111111111),
                                       *qor::proto::PeerId::novo(222222222));
  auto r = co_await autenticar_canal_quic(std::move(*s), papel, qor::auth::FonteDoSegredo::sem_senha(), *ctx);
  co_return std::move(*r);
}

asio::awaitable<Canais> canais(asio::any_io_executor ex) {
  using asio::experimental::awaitable_operators::operator&&;
  auto h = *endpoint_servidor_no_socket(std::move(*criar_socket_udp(ex)));
  auto v = *endpoint_cliente_no_socket(std::move(*criar_socket_udp(ex)));
  // The server's port is read back from its endpoint, so no fixed port number is needed.
  auto alvo = *EnderecoSocket::de_texto(fmt::format("127.0.0.1:{}", h.endpoint->endereco_local()->porta()));
  auto cv = co_await v.endpoint->conectar(alvo);
  auto ch = co_await h.endpoint->aceitar();
  // An Asio awaitable does not start until it is awaited, so these two lines only prepare the
  // sides. The && below runs them together; awaiting one after the other would leave the first
  // waiting for a peer that had not begun.
  auto lv = lado(*cv, v.fingerprint, PapelDoPeer::Offerer);
  auto lh = lado(*ch, h.fingerprint, PapelDoPeer::Answerer);
  auto [a, b] = co_await (std::move(lv) && std::move(lh));
  Canais c;
  c.host_ep = std::move(h.endpoint);
  c.viewer_ep = std::move(v.endpoint);
  c.viewer = std::move(a);
  c.host = std::move(b);
  co_return c;
}

// Owns the host's channel, and ends when the viewer drops its own.
asio::awaitable<void> eco(std::unique_ptr<CanalDeControle> c) {
  for (;;) {
    auto m = co_await c->receber();
    if (!m) co_return;
    // The received buffer is moved straight back out, so the echo makes no copy of its own here.
    auto r = co_await c->enviar(std::move(*m));
    if (!r) co_return;
  }
}

void BM_ida_e_volta_udp_64(benchmark::State& state) {
  rodar([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    // Port 0 lets the system choose free ports. Connecting each socket to the other's address
    // fixes the peer, which allows send and receive without an endpoint argument.
    asio::ip::udp::socket a(ex, {asio::ip::make_address("127.0.0.1"), 0}), b(ex, {asio::ip::make_address("127.0.0.1"), 0});
    a.connect(b.local_endpoint());
    b.connect(a.local_endpoint());
    std::vector<std::uint8_t> buf(kPequena), volta(kPequena);
    auto inicio = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    // One iteration is a full round trip, two sends and two receives, taken strictly in turn by a
    // single coroutine.
    for (auto _ : state) {
      co_await a.async_send(asio::buffer(buf), asio::use_awaitable);
      co_await b.async_receive(asio::buffer(volta), asio::use_awaitable);
      co_await b.async_send(asio::buffer(volta), asio::use_awaitable);
      co_await a.async_receive(asio::buffer(buf), asio::use_awaitable);
      ++n;
    }
    g_udp_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio).count() / n;
  });
}

void BM_ida_e_volta_canal_quic_64(benchmark::State& state) {
  rodar([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto c = co_await canais(ex);
    // eco takes over the host channel, so c.host is empty from here on. The echo runs on the same
    // thread, interleaved with the loop below at each co_await.
    auto tarefa = eco(std::move(c.host));
    asio::co_spawn(ex, std::move(tarefa), asio::detached);
    auto inicio = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
      // enviar takes the buffer over, so a new one is allocated for every round trip and its cost
      // is included in the time.
      std::vector<std::uint8_t> ida(kPequena, 7);
      auto ok = co_await c.viewer->enviar(std::move(ida));
      benchmark::DoNotOptimize(ok);
      auto m = co_await c.viewer->receber();
      benchmark::DoNotOptimize(m);
      ++n;
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio).count() / n;
    state.counters["us_por_volta"] = us;
    // For example, 60 us here against 20 us for plain UDP gives x_udp = 3.
    if (g_udp_us > 0) state.counters["x_udp"] = us / g_udp_us;
    // The echo coroutine is still waiting for a message. Dropping the viewer's channel ends it,
    // and only then can io.run() in rodar return.
    c.viewer.reset();
  });
}

void BM_transferencia_tcp_8MiB(benchmark::State& state) {
  rodar([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    asio::ip::tcp::acceptor ac(ex, {asio::ip::make_address("127.0.0.1"), 0});
    asio::ip::tcp::socket a(ex), b(ex);
    // The acceptor is already listening, so the kernel completes the connection before
    // async_accept is called. That lets one coroutine do both steps in sequence.
    co_await a.async_connect(ac.local_endpoint(), asio::use_awaitable);
    b = co_await ac.async_accept(asio::use_awaitable);
    std::vector<std::uint8_t> envio(kGrande, 3), recepcao(kGrande);
    auto leitor = [&]() -> asio::awaitable<void> {
      co_await asio::async_read(b, asio::buffer(recepcao), asio::use_awaitable);
    };
    auto inicio = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
      using asio::experimental::awaitable_operators::operator&&;
      // Reader and writer have to overlap: a write of 8 MiB can exceed what the socket buffers
      // hold and would then wait for someone to read.
      auto l = leitor();
      auto e = asio::async_write(a, asio::buffer(envio), asio::use_awaitable);
      co_await (std::move(l) && std::move(e));
      ++n;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    // Megabytes here are decimal: 100 transfers in 0.5 s are 838,860,800 bytes, or about 1,678
    // MB/s.
    g_tcp_mbs = n * kGrande / s / 1e6;
    state.SetBytesProcessed(n * static_cast<std::int64_t>(kGrande));
  });
}

// Sends each 8 MiB block as a single message from viewer to host, with no reply. An iteration ends
// when the host has the whole message and the send has completed.
void BM_transferencia_canal_quic_8MiB(benchmark::State& state) {
  rodar([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto c = co_await canais(ex);
    auto inicio = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
      using asio::experimental::awaitable_operators::operator&&;
      // The channel consumes its buffer, so allocating and filling 8 MiB is timed in each
      // iteration, whereas the TCP baseline reuses one buffer.
      std::vector<std::uint8_t> grande(kGrande, 3);
      auto e = c.viewer->enviar(std::move(grande));
      auto r = c.host->receber();
      auto [ok, m] = co_await (std::move(e) && std::move(r));
      benchmark::DoNotOptimize(m);
      ++n;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    double mbs = n * kGrande / s / 1e6;
    state.counters["MB_s"] = mbs;
    if (g_tcp_mbs > 0) state.counters["x_tcp"] = mbs / g_tcp_mbs;
    state.SetBytesProcessed(n * static_cast<std::int64_t>(kGrande));
    c.viewer.reset();
    c.host.reset();
  });
}

}  // namespace

// Benchmarks run in the order they are registered, so each plain-socket baseline must stay ahead
// of its QUIC counterpart. A filter that selects only the QUIC ones drops the ratios.
BENCHMARK(BM_ida_e_volta_udp_64)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_ida_e_volta_canal_quic_64)->Repetitions(3);
BENCHMARK(BM_transferencia_tcp_8MiB)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_transferencia_canal_quic_8MiB)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

#pragma once
// For tests: a viewer endpoint connected to a host endpoint over loopback,
// and a loop to run a test's coroutine on.
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include "qor-transport/quic/endpoint_quic.hpp"
#include "qor-transport/quic/socket_udp.hpp"

namespace qor::transport::testes {

// Runs `corpo(executor)` to its end on a fresh loop, run by `threads`
// threads; fails the test if it hangs.
template <class F>
void rodar(F corpo, std::chrono::seconds limite = std::chrono::seconds(30), int threads = 1) {
  boost::asio::io_context io;
  std::atomic<bool> terminou = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        // A named executor: g++ 12 may destroy a temporary argument of a
        // co_await expression twice.
        boost::asio::any_io_executor ex = io.get_executor();
        co_await corpo(ex);
        terminou = true;
        io.stop();
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  std::vector<std::thread> outras;
  for (int i = 1; i < threads; ++i) outras.emplace_back([&] { io.run_for(limite); });
  io.run_for(limite);
  for (auto& t : outras) t.join();
  EXPECT_TRUE(terminou);
}

// Writing to it inside a co_await expression (brace initialisation, ?:) trips
// g++ 12: assign from a named result instead.
struct ParQuic {
  EndpointComFingerprint host;
  EndpointComFingerprint viewer;
  std::optional<ConexaoQuic> do_viewer;  // the viewer's handle
  std::optional<ConexaoQuic> do_host;    // the host's handle
};

// A step the pair cannot be made without: thrown, it leaves the test's
// coroutine and fails the test from `rodar`.
template <class R>
auto exigido(R r, const char* passo) {
  if (!r) throw std::runtime_error(fmt::format("{}: {}", passo, r.error().texto()));
  return std::move(*r);
}

inline boost::asio::awaitable<ParQuic> conectar_par(boost::asio::any_io_executor ex, const char* ip = "127.0.0.1") {
  auto socket_do_host = exigido(criar_socket_udp(ex), "socket do host");
  auto socket_do_viewer = exigido(criar_socket_udp(ex), "socket do viewer");
  ParQuic p{exigido(endpoint_servidor_no_socket(std::move(socket_do_host)), "endpoint do host"),
            exigido(endpoint_cliente_no_socket(std::move(socket_do_viewer)), "endpoint do viewer"), std::nullopt,
            std::nullopt};
  auto alvo = *EnderecoSocket::de_texto(fmt::format("{}:{}", ip, p.host.endpoint->endereco_local()->porta()));
  auto c = co_await p.viewer.endpoint->conectar(alvo);
  EXPECT_TRUE(c);
  if (c) p.do_viewer.emplace(std::move(*c));
  auto a = co_await p.host.endpoint->aceitar();
  EXPECT_TRUE(a);
  if (a) p.do_host.emplace(std::move(*a));
  co_return p;
}

}  // namespace qor::transport::testes

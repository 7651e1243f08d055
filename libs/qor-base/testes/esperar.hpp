#pragma once
// For coroutine tests: wait for what a test checks, never a fixed time.
// `esperar_que(condicao)` looks again every few milliseconds until the
// condition holds, and gives false when the (generous) deadline passes first.
#include <chrono>
#include <functional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qor::testes {

inline boost::asio::awaitable<void> esperar(std::chrono::steady_clock::duration d) {
  boost::asio::steady_timer t(co_await boost::asio::this_coro::executor, d);
  co_await t.async_wait(boost::asio::use_awaitable);
}

inline boost::asio::awaitable<bool> esperar_condicao(std::function<bool()> condicao,
                                                     std::chrono::steady_clock::duration prazo) {
  const auto fim = std::chrono::steady_clock::now() + prazo;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() >= fim) co_return false;
    co_await esperar(std::chrono::milliseconds(2));
  }
  co_return true;
}

// Not a coroutine: g++ 12 destroys a temporary argument of a coroutine twice
// when the call sits inside the co_await expression, so the condition passes
// through a plain function's parameter first.
template <class F>
boost::asio::awaitable<bool> esperar_que(F condicao,
                                         std::chrono::steady_clock::duration prazo = std::chrono::seconds(20)) {
  return esperar_condicao(std::function<bool()>(std::move(condicao)), prazo);
}

}  // namespace qor::testes

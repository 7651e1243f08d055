#pragma once
// A wake-up call for a coroutine that waits for some state to change. It
// carries no data: the waiter looks at the state itself after waking, so a
// wait that is cancelled or that loses a race with a deadline never loses
// anything. Many notifications before a wait count as one.
//
// Thread-safe: `notificar` may be called from any thread; each notification
// wakes one waiter.
#include <chrono>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace qor {

enum class Despertar { Notificado, Expirou, Cancelado };

class Sinal {
 public:
  explicit Sinal(const boost::asio::any_io_executor& executor);
  ~Sinal();
  Sinal(const Sinal&) = delete;
  Sinal& operator=(const Sinal&) = delete;

  void notificar();
  // Completes once notified (possibly by a notification that came before the
  // call), or with Cancelado when the awaiting coroutine is cancelled.
  boost::asio::awaitable<Despertar> esperar();
  // The same, bounded by a monotonic instant.
  boost::asio::awaitable<Despertar> esperar_ate(std::chrono::steady_clock::time_point prazo);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qor

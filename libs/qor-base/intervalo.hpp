#pragma once
// A periodic timer whose late ticks delay the following ones: after a tick
// that came late the next one is a whole period after it, never a burst.
#include <chrono>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace qor {

class Intervalo {
 public:
  // The first tick is immediate.
  Intervalo(const boost::asio::any_io_executor& executor, std::chrono::steady_clock::duration periodo);
  ~Intervalo();
  // false when cancelled.
  boost::asio::awaitable<bool> proximo();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qor

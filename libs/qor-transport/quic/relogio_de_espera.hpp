#pragma once
// The clock the QUIC set-up waits on: its retransmissions, punch rounds and
// phase deadlines all sleep through it, so a test can run them on a clock it
// moves by hand. Waits are cancellable: a cancelled sleep returns false.
#include <chrono>
#include <functional>

#include <boost/asio/awaitable.hpp>

namespace qor::transport {

class RelogioDeEspera {
 public:
  using Instante = std::chrono::steady_clock::time_point;
  using Duracao = std::chrono::steady_clock::duration;

  virtual ~RelogioDeEspera() = default;
  virtual Instante agora() const = 0;
  // false when the wait was cancelled.
  virtual boost::asio::awaitable<bool> dormir(Duracao duracao) = 0;
};

// The monotonic clock of the system, with the runtime's timers.
RelogioDeEspera& relogio_do_sistema();

// A deadline as an event: after `duracao`, `vencer` runs (not when cancelled
// first). Not a template: g++ 12 miscompiles coroutine templates
// instantiated on types of an anonymous namespace.
boost::asio::awaitable<void> avisar_apos(RelogioDeEspera* relogio, RelogioDeEspera::Duracao duracao,
                                         std::function<void()> vencer);

}  // namespace qor::transport

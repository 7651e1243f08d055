/*
 * Waits on one steady timer for a stored deadline, set to the moment of construction so that the
 * first wait ends at once, and moves it on after each completed wait.
 */
#include "qor-base/intervalo.hpp"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qor {

namespace asio = boost::asio;
using Relogio = std::chrono::steady_clock;

struct Intervalo::Impl {
  Impl(const asio::any_io_executor& ex, Relogio::duration p) : timer(ex), periodo(p), prazo(Relogio::now()) {}
  asio::steady_timer timer;
  Relogio::duration periodo;
  Relogio::time_point prazo;
};

Intervalo::Intervalo(const asio::any_io_executor& executor, Relogio::duration periodo)
    : impl_(std::make_unique<Impl>(executor, periodo)) {}
Intervalo::~Intervalo() = default;

asio::awaitable<bool> Intervalo::proximo() {
  impl_->timer.expires_at(impl_->prazo);
  auto [ec] = co_await impl_->timer.async_wait(asio::as_tuple(asio::use_awaitable));
  if (ec) co_return false;
  // Due at 20 s but awaited only at 47 s, with a 10 s period, the next tick falls at 57 s.
  impl_->prazo = std::max(impl_->prazo, Relogio::now()) + impl_->periodo;
  co_return true;
}

}  // namespace qor

#pragma once
// For tests: a monotonic clock that stands still until the test sets it. Its
// waits never complete (they report a cancellation at once); it serves code
// that only reads the time.
#include <chrono>

#include <boost/asio/awaitable.hpp>

#include "qor-transport/quic/relogio_de_espera.hpp"

namespace qor::app::testes {

struct RelogioParado final : transport::RelogioDeEspera {
  Instante instante{std::chrono::hours(1000)};
  Instante agora() const override { return instante; }
  boost::asio::awaitable<bool> dormir(Duracao) override { co_return false; }
};

}  // namespace qor::app::testes

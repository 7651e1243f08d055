#include "qor-transport/quic/relogio_de_espera.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qor::transport {

namespace asio = boost::asio;

namespace {

class RelogioDoSistema final : public RelogioDeEspera {
 public:
  Instante agora() const override { return std::chrono::steady_clock::now(); }
  asio::awaitable<bool> dormir(Duracao duracao) override {
    asio::steady_timer t(co_await asio::this_coro::executor, duracao);
    auto [ec] = co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return !ec;
  }
};

}  // namespace

asio::awaitable<void> avisar_apos(RelogioDeEspera* relogio, RelogioDeEspera::Duracao duracao,
                                  std::function<void()> vencer) {
  // Awaited as a statement of its own: g++ 12 destroys the temporary of a
  // co_await inside a condition twice.
  bool venceu = co_await relogio->dormir(duracao);
  if (venceu) vencer();
}

RelogioDeEspera& relogio_do_sistema() {
  static RelogioDoSistema relogio;
  return relogio;
}

}  // namespace qor::transport

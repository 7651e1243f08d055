#include "qor-base/sinal.hpp"

#include <atomic>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qor {

namespace asio = boost::asio;
using asio::experimental::awaitable_operators::operator||;

namespace {
// Marks the moment its context starts to shut down. Services stop newest
// first, and this one is made right after the context's channel service, so
// it stops before: the channel service then drops its waits but leaves each
// channel believing a receiver waits, and a send from a coroutine frame that
// the shutdown destroys afterwards would complete an operation that is gone.
class Encerramento : public asio::execution_context::service {
 public:
  using key_type = Encerramento;
  static inline asio::execution_context::id id;
  explicit Encerramento(asio::execution_context& c) : asio::execution_context::service(c) {}
  std::shared_ptr<std::atomic<bool>> encerrando = std::make_shared<std::atomic<bool>>(false);

 private:
  void shutdown() override { *encerrando = true; }
};
}  // namespace

struct Sinal::Impl {
  explicit Impl(const asio::any_io_executor& ex)
      : canal(ex, 1), encerrando(asio::use_service<Encerramento>(asio::query(ex, asio::execution::context)).encerrando) {}
  asio::experimental::concurrent_channel<void(boost::system::error_code)> canal;
  std::shared_ptr<std::atomic<bool>> encerrando;
  // Set when a wait was destroyed without resuming, which happens when its
  // io_context shuts down: Asio 1.81 then leaves the channel believing a
  // receiver waits, and a send would complete an operation that is gone.
  std::atomic<bool> abandonado{false};
};

namespace {
struct GuardaDaEspera {
  std::atomic<bool>& abandonado;
  bool retomou = false;
  ~GuardaDaEspera() {
    if (!retomou) abandonado = true;
  }
};
}  // namespace

Sinal::Sinal(const asio::any_io_executor& executor) : impl_(std::make_unique<Impl>(executor)) {}
Sinal::~Sinal() = default;

void Sinal::notificar() {
  if (!impl_->abandonado && !*impl_->encerrando) impl_->canal.try_send(boost::system::error_code{});
}

asio::awaitable<Despertar> Sinal::esperar() {
  GuardaDaEspera guarda{impl_->abandonado};
  auto [ec] = co_await impl_->canal.async_receive(asio::as_tuple(asio::use_awaitable));
  guarda.retomou = true;
  co_return ec ? Despertar::Cancelado : Despertar::Notificado;
}

asio::awaitable<Despertar> Sinal::esperar_ate(std::chrono::steady_clock::time_point prazo) {
  // Racing is safe here: the wake-up carries nothing that could be lost.
  asio::steady_timer timer(co_await asio::this_coro::executor, prazo);
  GuardaDaEspera guarda{impl_->abandonado};
  auto r = co_await (impl_->canal.async_receive(asio::as_tuple(asio::use_awaitable)) ||
                     timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  guarda.retomou = true;
  if (r.index() == 0) co_return std::get<0>(std::get<0>(r)) ? Despertar::Cancelado : Despertar::Notificado;
  co_return std::get<0>(std::get<1>(r)) ? Despertar::Cancelado : Despertar::Expirou;
}

}  // namespace qor

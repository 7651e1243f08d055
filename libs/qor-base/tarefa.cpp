/*
 * Runs coroutines with `co_spawn` and gives the caller a handle that can cancel them. The handle
 * and the completion handler share one state block, so either may go first. Cancelling only posts
 * a request to the task's strand; nothing here waits for the task to end. Both ways of starting a
 * task report an escaped exception through the same function.
 */
#include "qor-base/tarefa.hpp"

#include <atomic>
#include <exception>
#include <string>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/system_error.hpp>

#include "qor-base/log.hpp"

namespace qor {

namespace asio = boost::asio;

// The signal must outlive the operation bound to its slot, which is why the completion handler
// holds this block too. `terminou` is atomic because it is set on the strand and read from other
// threads.
struct Tarefa::Estado {
  explicit Estado(asio::any_io_executor ex) : executor(std::move(ex)) {}
  asio::any_io_executor executor;
  asio::cancellation_signal sinal;
  std::atomic<bool> terminou{false};
};

namespace {
// A null pointer means the body returned normally. `system_error` is caught before its base
// `std::exception`, otherwise the abort of a cancelled task would be logged as an error.
void ao_terminar(const std::string& nome, std::exception_ptr e) {
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& x) {
    // An abort of the task is its normal end.
    if (x.code() == boost::asio::error::operation_aborted) return;
    QOR_LOG_ERROR("qor_base::tarefa", "tarefa terminou com exceção", log::campo("tarefa", nome),
                  log::campo("erro", std::string_view(x.what())));
  } catch (const std::exception& x) {
    QOR_LOG_ERROR("qor_base::tarefa", "tarefa terminou com exceção", log::campo("tarefa", nome),
                  log::campo("erro", std::string_view(x.what())));
  } catch (...) {
    QOR_LOG_ERROR("qor_base::tarefa", "tarefa terminou com exceção", log::campo("tarefa", nome));
  }
}
}  // namespace

Tarefa Tarefa::iniciar(const asio::any_io_executor& executor, asio::awaitable<void> corpo, std::string_view nome) {
  Tarefa t;
  // On a strand of its own, so that a cancellation from any thread reaches
  // the task between two of its steps, never during one.
  t.estado_ = std::make_shared<Estado>(asio::make_strand(executor));
  auto estado = t.estado_;
  asio::co_spawn(estado->executor, std::move(corpo),
                 asio::bind_cancellation_slot(estado->sinal.slot(),
                                              [estado, nome = std::string(nome)](std::exception_ptr e) {
                                                // Set before the logging, so that a cancellation
                                                // arriving from here on does nothing.
                                                estado->terminou = true;
                                                ao_terminar(nome, e);
                                              }));
  return t;
}

void Tarefa::cancelar() {
  if (!estado_ || estado_->terminou) return;
  // The signal belongs to the task's executor: emit it there.
  asio::dispatch(estado_->executor, [e = estado_] {
    // Asked again on the strand, as the task may have ended between the first look and this step.
    if (!e->terminou) e->sinal.emit(asio::cancellation_type::terminal);
  });
}

// Gives up the handle's share without cancelling; the completion handler keeps the state alive
// until the task ends.
void Tarefa::destacar() { estado_.reset(); }
// An empty handle counts as ended, so after `destacar` this is true even while the task still
// runs.
bool Tarefa::terminou() const { return !estado_ || estado_->terminou; }

Tarefa::Tarefa(Tarefa&&) noexcept = default;
Tarefa& Tarefa::operator=(Tarefa&& o) noexcept {
  if (this != &o) {
    // The old task is only asked to stop and may still be running when the new one takes its
    // place.
    cancelar();
    estado_ = std::move(o.estado_);
  }
  return *this;
}
Tarefa::~Tarefa() { cancelar(); }

// Without a strand or a cancellation slot of its own: the body runs directly on the given
// executor.
void iniciar_destacada(const asio::any_io_executor& executor, asio::awaitable<void> corpo, std::string_view nome) {
  asio::co_spawn(executor, std::move(corpo),
                 [nome = std::string(nome)](std::exception_ptr e) { ao_terminar(nome, e); });
}

}  // namespace qor

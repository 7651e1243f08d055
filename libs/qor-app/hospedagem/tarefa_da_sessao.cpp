#include "qor-app/hospedagem/tarefa_da_sessao.hpp"

#include <exception>
#include <mutex>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>

namespace qor::app {

namespace asio = boost::asio;

struct TarefaDaSessao::Estado {
  explicit Estado(asio::any_io_executor ex) : executor(std::move(ex)) {}
  asio::any_io_executor executor;
  asio::cancellation_signal sinal;  // touched only on the strand
  std::mutex mutex;
  bool terminou = false;
  bool abortada = false;
  std::optional<FimDaSessao> fim;
  std::function<void()> aviso;

  void concluir(FimDaSessao f) {
    std::function<void()> a;
    {
      std::lock_guard trava(mutex);
      if (abortada) return;
      terminou = true;
      fim = std::move(f);
      a = aviso;
    }
    if (a) a();
  }
};

namespace {

std::string texto_da_excecao(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "exceção desconhecida";
  }
}

}  // namespace

TarefaDaSessao TarefaDaSessao::iniciar(const asio::any_io_executor& executor, asio::awaitable<ResultadoDaSessao> corpo) {
  TarefaDaSessao t;
  // A strand of its own, so an abort from any thread reaches the body between
  // two of its steps.
  t.estado_ = std::make_shared<Estado>(asio::make_strand(executor));
  auto estado = t.estado_;
  asio::co_spawn(estado->executor, std::move(corpo),
                 asio::bind_cancellation_slot(estado->sinal.slot(),
                                              [estado](std::exception_ptr e, ResultadoDaSessao r) {
                                                if (e) estado->concluir({FimDaSessao::Panico{texto_da_excecao(e)}});
                                                else if (r) estado->concluir({FimDaSessao::Normal{}});
                                                else estado->concluir({std::move(r).error()});
                                              }));
  return t;
}

void TarefaDaSessao::avisar(std::function<void()> aviso) {
  if (!estado_) return;
  bool ja = false;
  {
    std::lock_guard trava(estado_->mutex);
    estado_->aviso = aviso;
    ja = estado_->terminou && estado_->fim.has_value();
  }
  if (ja && aviso) aviso();
}

std::optional<FimDaSessao> TarefaDaSessao::tomar_fim() {
  if (!estado_) return std::nullopt;
  std::lock_guard trava(estado_->mutex);
  auto f = std::move(estado_->fim);
  estado_->fim.reset();
  return f;
}

bool TarefaDaSessao::terminou() const {
  if (!estado_) return false;
  std::lock_guard trava(estado_->mutex);
  return estado_->terminou;
}

void TarefaDaSessao::abortar() {
  if (!estado_) return;
  {
    std::lock_guard trava(estado_->mutex);
    if (estado_->terminou || estado_->abortada) return;
    estado_->abortada = true;
    estado_->aviso = nullptr;
  }
  // The signal belongs to the task's strand: emit it there.
  asio::dispatch(estado_->executor, [e = estado_] { e->sinal.emit(asio::cancellation_type::terminal); });
}

TarefaDaSessao::TarefaDaSessao(TarefaDaSessao&&) noexcept = default;
TarefaDaSessao& TarefaDaSessao::operator=(TarefaDaSessao&& o) noexcept {
  if (this != &o) {
    abortar();
    estado_ = std::move(o.estado_);
  }
  return *this;
}
TarefaDaSessao::~TarefaDaSessao() { abortar(); }

}  // namespace qor::app

#pragma once
// Channels between tasks: bounded (in messages and, optionally, in bytes) or
// unbounded, many senders and one receiver. `receber` is safe to cancel, to
// bound with a deadline and even to race against another wait: a message
// leaves the queue only inside the call that returns it, and never once the
// call has been asked to stop, so an abandoned receive never loses one.
//
// A send fails (returns false) once the receiver is gone; `receber` yields
// nothing once every sender is gone and the queue is drained. Thread-safe.
//
// Plain threads (capture, input) use the blocking forms, `enviar_bloqueando`
// and `receber_bloqueando`, which release the calling thread when the other
// end goes; never call them from a task of the async runtime.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include "qor-base/sinal.hpp"

namespace qor {

struct LimiteDeCanal {
  std::size_t mensagens = std::numeric_limits<std::size_t>::max();
  std::size_t bytes = std::numeric_limits<std::size_t>::max();
};

enum class ResultadoDoEnvio { Enviado, Cheio, Fechado };

namespace detalhe {
template <class T>
struct EstadoDoCanal {
  EstadoDoCanal(const boost::asio::any_io_executor& ex, LimiteDeCanal l, std::function<std::size_t(const T&)> t)
      : limite(l), tamanho(std::move(t)), leitor(ex), escritores(ex) {}
  std::mutex mutex;
  std::deque<T> fila;
  std::size_t bytes = 0;
  std::size_t remetentes = 0;
  std::size_t esperando = 0;  // senders waiting for room, served in arrival order
  bool receptor_vivo = true;
  LimiteDeCanal limite;
  std::function<std::size_t(const T&)> tamanho;
  Sinal leitor;
  Sinal escritores;
  // Wakes the plain threads blocked in a receive or a send; every change a
  // blocked thread may wait for (a message, room, an end gone) notifies it.
  std::condition_variable mudou;

  std::size_t medir(const T& v) const { return tamanho ? tamanho(v) : 0; }
  // A message larger than the byte limit still passes into an empty queue,
  // else it could never be sent.
  bool cabe(std::size_t n) const {
    if (fila.size() >= limite.mensagens) return false;
    return fila.empty() || bytes + n <= limite.bytes;
  }
};
}  // namespace detalhe

template <class T>
class Remetente {
 public:
  Remetente() = default;
  explicit Remetente(std::shared_ptr<detalhe::EstadoDoCanal<T>> e) : e_(std::move(e)) { reter(); }
  Remetente(const Remetente& o) : e_(o.e_) { reter(); }
  Remetente(Remetente&& o) noexcept : e_(std::move(o.e_)) {}
  Remetente& operator=(Remetente o) noexcept {
    std::swap(e_, o.e_);
    return *this;
  }
  ~Remetente() { soltar(); }

  // Never waits: Cheio when a bounded channel is full.
  ResultadoDoEnvio tentar_enviar(T valor) {
    if (!e_) return ResultadoDoEnvio::Fechado;
    {
      std::lock_guard g(e_->mutex);
      if (!e_->receptor_vivo) return ResultadoDoEnvio::Fechado;
      std::size_t n = e_->medir(valor);
      if (!e_->cabe(n)) return ResultadoDoEnvio::Cheio;
      e_->fila.push_back(std::move(valor));
      e_->bytes += n;
    }
    e_->mudou.notify_all();
    e_->leitor.notificar();
    return ResultadoDoEnvio::Enviado;
  }

  // Blocks the calling thread while the channel is full; false once the
  // receiver is gone, and then the value is dropped.
  bool enviar_bloqueando(T valor) {
    if (!e_) return false;
    {
      std::unique_lock g(e_->mutex);
      std::size_t n = e_->medir(valor);
      e_->mudou.wait(g, [&] { return !e_->receptor_vivo || e_->cabe(n); });
      if (!e_->receptor_vivo) return false;
      e_->fila.push_back(std::move(valor));
      e_->bytes += n;
    }
    e_->mudou.notify_all();
    e_->leitor.notificar();
    return true;
  }

  // Waits while the channel is full, behind the senders already waiting (so
  // no sender starves another); false once the receiver is gone (or the wait
  // was cancelled), and then the value is dropped.
  boost::asio::awaitable<bool> enviar(T valor) {
    if (!e_) co_return false;
    bool na_fila = false;
    for (;;) {
      // The value is moved only when it is queued.
      {
        std::unique_lock g(e_->mutex);
        if (!e_->receptor_vivo) {
          if (na_fila) --e_->esperando;
          g.unlock();
          e_->escritores.notificar();  // wake the next sender, which fails too
          co_return false;
        }
        std::size_t n = e_->medir(valor);
        if ((na_fila || e_->esperando == 0) && e_->cabe(n)) {
          e_->fila.push_back(std::move(valor));
          e_->bytes += n;
          if (na_fila) --e_->esperando;
          bool passar = e_->esperando > 0 && e_->cabe(0);
          g.unlock();
          e_->mudou.notify_all();
          e_->leitor.notificar();
          // Room is left: the next waiting sender may go too.
          if (passar) e_->escritores.notificar();
          co_return true;
        }
        if (!na_fila) {
          ++e_->esperando;
          na_fila = true;
        }
      }
      if (co_await e_->escritores.esperar() == Despertar::Cancelado) {
        {
          std::lock_guard g(e_->mutex);
          --e_->esperando;
        }
        e_->escritores.notificar();
        co_return false;
      }
    }
  }

  bool receptor_vivo() const {
    if (!e_) return false;
    std::lock_guard g(e_->mutex);
    return e_->receptor_vivo;
  }

 private:
  void reter() {
    if (!e_) return;
    std::lock_guard g(e_->mutex);
    ++e_->remetentes;
  }
  void soltar() {
    if (!e_) return;
    bool ultimo;
    {
      std::lock_guard g(e_->mutex);
      ultimo = --e_->remetentes == 0;
    }
    if (ultimo) {
      e_->mudou.notify_all();
      e_->leitor.notificar();
    }
    e_.reset();
  }
  std::shared_ptr<detalhe::EstadoDoCanal<T>> e_;
};

// Why a non-waiting receive found nothing.
enum class SemMensagem { Vazio, Encerrado };

template <class T>
class Receptor {
 public:
  Receptor() = default;
  explicit Receptor(std::shared_ptr<detalhe::EstadoDoCanal<T>> e) : e_(std::move(e)) {}
  Receptor(Receptor&&) noexcept = default;
  Receptor& operator=(Receptor&& o) noexcept {
    if (this != &o) {
      fechar();
      e_ = std::move(o.e_);
    }
    return *this;
  }
  ~Receptor() { fechar(); }

  // The next message, or nothing once every sender is gone and the queue is
  // empty (or when the wait is cancelled).
  boost::asio::awaitable<std::optional<T>> receber() {
    for (;;) {
      if (auto v = tentar_receber()) co_return v;
      if (encerrado()) co_return std::nullopt;
      if (co_await e_->leitor.esperar() == Despertar::Cancelado) co_return std::nullopt;
      // Raced against another wait that already won: leave the message queued.
      auto estado = co_await boost::asio::this_coro::cancellation_state;
      if (estado.cancelled() != boost::asio::cancellation_type::none) co_return std::nullopt;
    }
  }

  // Like `receber`, but gives up at the instant; `expirou` tells the cases apart.
  boost::asio::awaitable<std::optional<T>> receber_ate(std::chrono::steady_clock::time_point prazo,
                                                       bool* expirou = nullptr) {
    if (expirou) *expirou = false;
    for (;;) {
      if (auto v = tentar_receber()) co_return v;
      if (encerrado()) co_return std::nullopt;
      auto d = co_await e_->leitor.esperar_ate(prazo);
      if (d == Despertar::Notificado) continue;
      // A message that arrived in the same instant still counts.
      if (auto v = tentar_receber()) co_return v;
      if (expirou && d == Despertar::Expirou) *expirou = true;
      co_return std::nullopt;
    }
  }

  std::optional<T> tentar_receber() {
    if (!e_) return std::nullopt;
    std::optional<T> v;
    {
      std::lock_guard g(e_->mutex);
      if (e_->fila.empty()) return std::nullopt;
      retirar(v);
    }
    avisar_retirada();
    return v;
  }

  // Never waits: the next message, or whether the queue is merely empty or
  // also has no sender left to fill it.
  std::expected<T, SemMensagem> receber_sem_esperar() {
    if (!e_) return std::unexpected(SemMensagem::Encerrado);
    std::optional<T> v;
    {
      std::lock_guard g(e_->mutex);
      if (e_->fila.empty())
        return std::unexpected(e_->remetentes == 0 ? SemMensagem::Encerrado : SemMensagem::Vazio);
      retirar(v);
    }
    avisar_retirada();
    return std::move(*v);
  }

  // Blocks the calling thread until a message comes; nothing once every
  // sender is gone and the queue is drained.
  std::optional<T> receber_bloqueando() {
    return receber_apos([this](std::unique_lock<std::mutex>& g, auto pronto) { e_->mudou.wait(g, pronto); });
  }

  // Like `receber_bloqueando`, but gives up at the instant.
  std::optional<T> receber_bloqueando_ate(std::chrono::steady_clock::time_point prazo) {
    return receber_apos(
        [this, prazo](std::unique_lock<std::mutex>& g, auto pronto) { e_->mudou.wait_until(g, prazo, pronto); });
  }

  std::size_t na_fila() const {
    if (!e_) return 0;
    std::lock_guard g(e_->mutex);
    return e_->fila.size();
  }

  void fechar() {
    if (!e_) return;
    {
      std::lock_guard g(e_->mutex);
      e_->receptor_vivo = false;
      e_->fila.clear();
      e_->bytes = 0;
    }
    e_->mudou.notify_all();
    e_->escritores.notificar();
    e_.reset();
  }

 private:
  // Under the lock, with the queue not empty.
  // Into `v` by construction: some messages can be moved but not assigned.
  void retirar(std::optional<T>& v) {
    v.emplace(std::move(e_->fila.front()));
    e_->fila.pop_front();
    e_->bytes -= e_->medir(*v);
  }
  void avisar_retirada() {
    e_->mudou.notify_all();
    e_->escritores.notificar();
  }
  // The blocking receives: `esperar(lock, pronto)` waits on `mudou` its own way.
  template <class Esperar>
  std::optional<T> receber_apos(Esperar esperar) {
    if (!e_) return std::nullopt;
    std::optional<T> v;
    {
      std::unique_lock g(e_->mutex);
      esperar(g, [&] { return !e_->fila.empty() || e_->remetentes == 0; });
      if (e_->fila.empty()) return std::nullopt;
      retirar(v);
    }
    avisar_retirada();
    return v;
  }
  bool encerrado() {
    if (!e_) return true;
    std::lock_guard g(e_->mutex);
    return e_->fila.empty() && e_->remetentes == 0;
  }
  std::shared_ptr<detalhe::EstadoDoCanal<T>> e_;
};

template <class T>
std::pair<Remetente<T>, Receptor<T>> criar_canal(const boost::asio::any_io_executor& ex, LimiteDeCanal limite = {},
                                                 std::function<std::size_t(const T&)> tamanho = {}) {
  auto e = std::make_shared<detalhe::EstadoDoCanal<T>>(ex, limite, std::move(tamanho));
  return {Remetente<T>(e), Receptor<T>(e)};
}

namespace detalhe {
// An executor that never runs, for channels between plain threads: their
// blocking forms do not need one, and a coroutine must not wait on them.
boost::asio::any_io_executor executor_sem_laco();
}  // namespace detalhe

// A channel whose two ends live on plain threads (blocking forms only).
template <class T>
std::pair<Remetente<T>, Receptor<T>> criar_canal_entre_threads(LimiteDeCanal limite = {}) {
  return criar_canal<T>(detalhe::executor_sem_laco(), limite);
}

}  // namespace qor

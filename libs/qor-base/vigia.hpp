#pragma once
// A single-value watch: one writer overwrites the value, any number of readers
// see the latest one and wait for changes. Readers notice when the writer is
// gone. Thread-safe.
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-base/sinal.hpp"

namespace qor {

namespace detalhe {
template <class T>
struct EstadoDaVigia {
  std::mutex mutex;
  T valor;
  std::uint64_t versao = 0;
  bool emissor_vivo = true;
  std::vector<std::weak_ptr<Sinal>> leitores;
  boost::asio::any_io_executor executor;

  void acordar() {
    std::vector<std::shared_ptr<Sinal>> vivos;
    {
      std::lock_guard g(mutex);
      std::erase_if(leitores, [](const auto& w) { return w.expired(); });
      for (auto& w : leitores)
        if (auto s = w.lock()) vivos.push_back(std::move(s));
    }
    for (auto& s : vivos) s->notificar();
  }
};
}  // namespace detalhe

template <class T>
class LeitorDaVigia {
 public:
  explicit LeitorDaVigia(std::shared_ptr<detalhe::EstadoDaVigia<T>> e)
      : e_(std::move(e)), sinal_(std::make_shared<Sinal>(e_->executor)) {
    std::lock_guard g(e_->mutex);
    visto_ = e_->versao;
    e_->leitores.push_back(sinal_);
  }
  LeitorDaVigia(const LeitorDaVigia& o) : LeitorDaVigia(o.e_) { visto_ = o.visto_; }
  LeitorDaVigia(LeitorDaVigia&&) noexcept = default;

  T valor() const {
    std::lock_guard g(e_->mutex);
    return e_->valor;
  }
  // Marks the current value as seen and returns it.
  T ver() {
    std::lock_guard g(e_->mutex);
    visto_ = e_->versao;
    return e_->valor;
  }
  // Whether the writer is still there; never waits.
  bool emissor_vivo() const {
    std::lock_guard g(e_->mutex);
    return e_->emissor_vivo;
  }
  // Waits for a value this reader has not seen; false once the writer is gone
  // with nothing new, or when cancelled.
  boost::asio::awaitable<bool> mudou() {
    for (;;) {
      {
        std::lock_guard g(e_->mutex);
        if (e_->versao != visto_) {
          visto_ = e_->versao;
          co_return true;
        }
        if (!e_->emissor_vivo) co_return false;
      }
      if (co_await sinal_->esperar() == Despertar::Cancelado) co_return false;
    }
  }

 private:
  std::shared_ptr<detalhe::EstadoDaVigia<T>> e_;
  std::shared_ptr<Sinal> sinal_;
  std::uint64_t visto_ = 0;
};

template <class T>
class EmissorDaVigia {
 public:
  explicit EmissorDaVigia(std::shared_ptr<detalhe::EstadoDaVigia<T>> e) : e_(std::move(e)) {}
  EmissorDaVigia(EmissorDaVigia&&) noexcept = default;
  EmissorDaVigia& operator=(EmissorDaVigia&& o) noexcept {
    soltar();
    e_ = std::move(o.e_);
    return *this;
  }
  ~EmissorDaVigia() { soltar(); }

  void definir(T v) {
    {
      std::lock_guard g(e_->mutex);
      e_->valor = std::move(v);
      ++e_->versao;
    }
    e_->acordar();
  }
  bool tem_leitores() const {
    std::lock_guard g(e_->mutex);
    std::erase_if(e_->leitores, [](const auto& w) { return w.expired(); });
    return !e_->leitores.empty();
  }
  LeitorDaVigia<T> novo_leitor() const { return LeitorDaVigia<T>(e_); }

 private:
  void soltar() {
    if (!e_) return;
    {
      std::lock_guard g(e_->mutex);
      e_->emissor_vivo = false;
    }
    e_->acordar();
    e_.reset();
  }
  std::shared_ptr<detalhe::EstadoDaVigia<T>> e_;
};

template <class T>
std::pair<EmissorDaVigia<T>, LeitorDaVigia<T>> criar_vigia(const boost::asio::any_io_executor& ex, T inicial) {
  auto e = std::make_shared<detalhe::EstadoDaVigia<T>>();
  e->valor = std::move(inicial);
  e->executor = ex;
  LeitorDaVigia<T> leitor(e);
  return {EmissorDaVigia<T>(e), std::move(leitor)};
}

}  // namespace qor

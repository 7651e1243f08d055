#pragma once
// The values the screens share with the window loop, each behind its own
// lock, held only to copy a value in or out (never across a wait). C++
// locks are never poisoned, so a reader always gets the value.
#include <mutex>
#include <optional>
#include <utility>

#include "qor-proto/sinalizacao_tipos.hpp"

namespace qor::app {

template <class T>
class Compartilhado {
 public:
  Compartilhado() = default;
  explicit Compartilhado(T inicial) : valor_(std::move(inicial)) {}
  T copia() const {
    std::lock_guard trava(mutex_);
    return valor_;
  }
  void substituir(T novo) {
    std::lock_guard trava(mutex_);
    valor_ = std::move(novo);
  }

 private:
  mutable std::mutex mutex_;
  T valor_{};
};

// The last Welcome's policies (none when it carried none).
using PoliticasCompartilhadas = Compartilhado<std::optional<proto::Politicas>>;

}  // namespace qor::app

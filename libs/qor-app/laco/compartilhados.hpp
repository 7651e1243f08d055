#pragma once
// The values the screens share with the window loop, each behind its own
// lock, held only to copy a value in or out (never across a wait). C++
// locks are never poisoned, so a reader always gets the value.
#include <mutex>
#include <optional>
#include <utility>

#include "qor-app/armazenamento/credencial.hpp"
#include "qor-proto/credencial_salva.hpp"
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

// The window's unattended credential: empty, or its kind with its secret.
class CredencialDoHost {
 public:
  CredencialDoHost() = default;
  explicit CredencialDoHost(std::optional<CredencialCarregada> inicial) : credencial_(std::move(inicial)) {}

  std::optional<proto::OrigemDaCredencial> origem() const {
    std::lock_guard trava(mutex_);
    if (!credencial_) return std::nullopt;
    return credencial_->origem;
  }
  std::optional<CredencialCarregada> copia() const {
    std::lock_guard trava(mutex_);
    if (!credencial_) return std::nullopt;
    return CredencialCarregada{credencial_->segredo.clonar(), credencial_->origem};
  }
  void substituir(std::optional<CredencialCarregada> nova) {
    std::lock_guard trava(mutex_);
    credencial_ = std::move(nova);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<CredencialCarregada> credencial_;
};

}  // namespace qor::app

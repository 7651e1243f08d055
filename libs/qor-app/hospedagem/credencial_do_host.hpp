#pragma once
// The unattended credential as a hosting process holds it: none, or the
// machine's 32-byte key-exchange secret with where it came from (the fixed
// password or the organisation secret). One per process, shared with every
// hosted session behind a mutex; readers copy it under a short lock.
#include <mutex>
#include <optional>

#include "qor-proto/credencial_salva.hpp"
#include "qor-proto/segredo_pake.hpp"

namespace qor::app {

struct CredencialDoHost {
  proto::OrigemDaCredencial origem = proto::OrigemDaCredencial::Senha;
  proto::SegredoPake segredo;

  CredencialDoHost clonar() const { return {origem, segredo.clonar()}; }
};

class CredencialCompartilhada {
 public:
  CredencialCompartilhada() = default;
  explicit CredencialCompartilhada(std::optional<CredencialDoHost> c) : credencial_(std::move(c)) {}

  std::optional<CredencialDoHost> copia() const {
    std::lock_guard trava(mutex_);
    if (!credencial_) return std::nullopt;
    return credencial_->clonar();
  }
  std::optional<proto::OrigemDaCredencial> origem() const {
    std::lock_guard trava(mutex_);
    if (!credencial_) return std::nullopt;
    return credencial_->origem;
  }
  void substituir(std::optional<CredencialDoHost> c) {
    std::lock_guard trava(mutex_);
    credencial_ = std::move(c);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<CredencialDoHost> credencial_;
};

}  // namespace qor::app

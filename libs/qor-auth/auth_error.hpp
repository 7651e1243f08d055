#pragma once
// The one error of the key exchange. A wrong secret and a tampered channel
// look the same (SenhaIncorreta); Recusado keeps the peer's own words;
// Invalido is a protocol fault with its detail.
#include <string>

namespace qor::auth {

struct AuthError {
  enum class Tipo { SenhaIncorreta, Recusado, Invalido } tipo;
  std::string detalhe;  // Recusado: the peer's reason; Invalido: what was wrong

  static AuthError senha_incorreta() { return {Tipo::SenhaIncorreta, {}}; }
  static AuthError recusado(std::string motivo) { return {Tipo::Recusado, std::move(motivo)}; }
  static AuthError invalido(std::string detalhe) { return {Tipo::Invalido, std::move(detalhe)}; }

  std::string texto() const;
  friend bool operator==(const AuthError&, const AuthError&) = default;
};

}  // namespace qor::auth

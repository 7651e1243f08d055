#pragma once
// A session password as typed, normalised once: trimmed of Unicode
// whitespace, fully lower-cased, inner spaces removed. Its bytes feed the key
// derivation; it is never logged or shown.
#include <string>
#include <string_view>

#include "qor-base/segredo.hpp"

namespace qor::proto {

class SessionPassword {
 public:
  static SessionPassword from_user_input(std::string_view texto);

  const std::string& texto() const { return texto_.texto(); }
  std::string depuracao() const;  // "SessionPassword(<redigida, N chars>)"
  SessionPassword clonar() const { return SessionPassword(texto_.clonar()); }
  friend bool operator==(const SessionPassword& a, const SessionPassword& b) { return a.texto_ == b.texto_; }

 private:
  explicit SessionPassword(SegredoTexto t) : texto_(std::move(t)) {}
  SegredoTexto texto_;
};

// The normalisation alone, for pass phrases that are not typed passwords.
std::string normalizar_senha(std::string_view texto);

}  // namespace qor::proto

/*
 * Assigns, compares and erases secret texts; both assignments zero the old content before taking
 * the new.
 */
#include "qor-proto/texto_secreto.hpp"

#include <sodium.h>

namespace qor::proto {

TextoSecreto& TextoSecreto::operator=(const TextoSecreto& outro) {
  if (this != &outro) {
    // On self-assignment this would wipe the source, hence the check above.
    apagar();
    texto_ = outro.texto_;
  }
  return *this;
}

TextoSecreto& TextoSecreto::operator=(TextoSecreto&& outro) noexcept {
  if (this != &outro) {
    apagar();
    texto_ = outro.texto_;
    outro.apagar();
  }
  return *this;
}

void TextoSecreto::apagar() {
  // Must precede clear(), after which size() is 0 and nothing would be zeroed.
  apagar_memoria(texto_.data(), texto_.size());
  texto_.clear();
}

bool operator==(const TextoSecreto& a, const TextoSecreto& b) {
  // The length of a token is no secret; its content is.
  if (a.texto_.size() != b.texto_.size()) return false;
  return sodium_memcmp(a.texto_.data(), b.texto_.data(), a.texto_.size()) == 0;
}

}  // namespace qor::proto

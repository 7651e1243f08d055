/*
 * Normalises typed passwords so that different spellings of one password compare equal.
 */
#include "qor-proto/session_password.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qor-base/unicode.hpp"

namespace qor::proto {

std::string normalizar_senha(std::string_view texto) {
  auto t = unicode::minusculas(unicode::aparar(texto));
  // Removes only the plain space; a tab between letters stays. " Ab C " becomes "abc".
  std::erase(t, ' ');
  return t;
}

SessionPassword SessionPassword::from_user_input(std::string_view texto) {
  return SessionPassword(SegredoTexto(normalizar_senha(texto)));
}

std::string SessionPassword::depuracao() const {
  return fmt::format("SessionPassword(<redigida, {} chars>)", texto_.size());
}

}  // namespace qor::proto

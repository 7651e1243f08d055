#include "qor-auth/auth_error.hpp"

#include <fmt/format.h>

namespace qor::auth {

namespace {

// The peer's reason is kept verbatim, but its text ends up in logs and on
// screen: control characters are written as escapes so the peer cannot
// forge lines there.
std::string sem_controles(std::string_view t) {
  std::string s;
  s.reserve(t.size());
  for (char c : t) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\n') s += "\\n";
    else if (c == '\r') s += "\\r";
    else if (c == '\t') s += "\\t";
    else if (u < 0x20 || u == 0x7F) s += fmt::format("\\u{{{:x}}}", u);
    else s += c;
  }
  return s;
}

}  // namespace

std::string AuthError::texto() const {
  switch (tipo) {
    case Tipo::SenhaIncorreta:
      return "senha incorreta, ou a outra máquina exige senha fixa e você deixou o campo vazio "
             "(ou aprovação e senha trocadas entre os dois modos)";
    case Tipo::Recusado:
      return fmt::format("autenticação recusada pelo outro lado: {}", sem_controles(detalhe));
    case Tipo::Invalido:
      break;
  }
  return fmt::format("handshake inválido: {}", detalhe);
}

}  // namespace qor::auth

#include "qor-auth/auth_error.hpp"

#include <fmt/format.h>

namespace qor::auth {

std::string AuthError::texto() const {
  switch (tipo) {
    case Tipo::SenhaIncorreta:
      return "senha incorreta, ou a outra máquina exige senha fixa e você deixou o campo vazio "
             "(ou aprovação e senha trocadas entre os dois modos)";
    case Tipo::Recusado:
      return fmt::format("autenticação recusada pelo outro lado: {}", detalhe);
    case Tipo::Invalido:
      break;
  }
  return fmt::format("handshake inválido: {}", detalhe);
}

}  // namespace qor::auth

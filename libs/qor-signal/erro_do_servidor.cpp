#include "qor-signal/erro_do_servidor.hpp"

namespace qor::signal {

std::string ErroDoServidor::texto() const {
  switch (tipo) {
    case Tipo::Escuta:
      return detalhe;
    case Tipo::Resolucao:
      return "could not resolve to any address";
    case Tipo::Tls:
      return "certificado TLS do servidor inválido: " + detalhe;
    case Tipo::Rendezvous:
      return detalhe;
    case Tipo::Relay:
      return detalhe;
  }
  return detalhe;
}

}  // namespace qor::signal

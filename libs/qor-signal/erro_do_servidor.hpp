#pragma once
// Why the signalling server could not start.
#include <string>

namespace qor::signal {

struct ErroDoServidor {
  enum class Tipo {
    Escuta,      // the WebSocket listener's address could not be bound: the system's text
    Resolucao,   // the listen address resolved to nothing
    Tls,         // the certificate or the key could not be loaded
    Rendezvous,  // the rendezvous responder's UDP port could not be bound
    Relay,       // the relay's UDP port could not be bound
  };
  Tipo tipo = Tipo::Escuta;
  std::string detalhe;

  std::string texto() const;
};

}  // namespace qor::signal

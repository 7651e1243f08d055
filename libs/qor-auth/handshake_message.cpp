/*
 * Turns handshake messages into JSON text and back by delegating to the json library.
 */
#include "qor-auth/handshake_message.hpp"

namespace qor::auth {

std::string escrever_mensagem(const HandshakeMessage& m) { return json::escrever_texto(m); }

json::Resultado<HandshakeMessage> ler_mensagem(std::string_view bytes) {
  return json::ler_texto<HandshakeMessage>(bytes);
}

}  // namespace qor::auth

/*
 * Turns a ServerMessage into JSON text and back, driven by the tables in its header.
 */
#include "qor-proto/server_message.hpp"

namespace qor::proto {

std::string escrever_server_message(const ServerMessage& m) { return json::escrever_texto(m); }

json::Resultado<ServerMessage> ler_server_message(std::string_view texto) {
  return json::ler_texto<ServerMessage>(texto);
}

}  // namespace qor::proto

#include "qor-proto/client_message.hpp"

#include "qor-proto/depuracao.hpp"

namespace qor::proto {

std::string escrever_client_message(const ClientMessage& m) { return json::escrever_texto(m); }

json::Resultado<ClientMessage> ler_client_message(std::string_view texto) {
  return json::ler_texto<ClientMessage>(texto);
}

std::string nome_do_tipo(const ClientMessage& m) { return nome_da_variante(m); }

}  // namespace qor::proto

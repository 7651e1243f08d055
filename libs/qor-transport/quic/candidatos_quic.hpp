#pragma once
// Candidate addresses of the QUIC set-up: the forms the signalling payloads
// carry converted to the sockets' own, the addresses a peer may not make us
// punch or connect to, and their text in the log.
#include <string>
#include <vector>

#include "qor-proto/endereco.hpp"
#include "qor-transport/quic/endereco_socket.hpp"

namespace qor::transport {

EnderecoSocket endereco_do_proto(const proto::EnderecoSocket& e);
proto::EnderecoSocket endereco_para_o_proto(const EnderecoSocket& e);

// Loopback, link-local and unspecified addresses (also in their IPv4-mapped
// IPv6 form) and port 0 lead nowhere a peer should send us: a peer naming
// them would make us probe our own machine or our link. Loopback passes only
// when the caller allows it (a test with both peers on one machine).
bool candidato_aceitavel(const EnderecoSocket& e, bool aceitar_loopback);

// Appends the canonical form unless an equal address is already there.
void acrescentar_sem_repetir(std::vector<EnderecoSocket>& lista, const EnderecoSocket& e);

// "[a, b]"
std::string texto_da_lista(const std::vector<EnderecoSocket>& lista);

}  // namespace qor::transport

#pragma once
// The refusals the signalling server sends, each with its code and the
// Portuguese text the user reads.
#include <cstdint>
#include <string>
#include <string_view>

#include "qor-proto/server_message.hpp"

namespace qor::proto {

enum class Recusa : std::uint8_t {
  VersaoNaoSuportada,    // the hello's protocol version is not ours; the connection ends
  IdOcupado,             // the ID is held elsewhere or enrolled in another organisation; the connection ends
  PrimeiraNaoEhHello,    // the first message is not a readable hello; the connection ends
  HelloRepetido,
  SemContas,             // login or enroll on a server without an account store
  ImplantacaoRecusada,
  Indecifravel,          // a message after the hello that does not read
  PeerOffline,
  ConectarEmSiMesmo,
  SoDaOrganizacao,       // the target admits only its own organisation's members
  ContaNecessaria,       // the server requires a logged-in initiator
  SessaoDesconhecida,
  RemetenteForaDaSessao,
  SoOAlvoResponde,
  SessaoNaoAceita,       // a relay before the target accepted
  NadaARetomar,
};

ServerMessage::Error erro_do_servidor(Recusa r);
// A refused login carries the account store's own text.
ServerMessage::Error erro_de_login_recusado(std::string texto_da_conta);
// Too many new connections from one address; the connection ends.
ServerMessage::Error erro_de_conexoes_demais(unsigned segundos = 10);
// One kind of message ("Hello", "Connect"... as nome_do_tipo gives it) over its rate.
ServerMessage::Error erro_de_limite_de_taxa(std::string_view tipo, unsigned segundos = 10);
// The target already has as many connection requests waiting as it may.
ServerMessage::Error erro_de_alvo_ocupado(unsigned segundos = 10);

}  // namespace qor::proto

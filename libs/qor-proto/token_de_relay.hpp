#pragma once
// The 8-byte relay token of a session: drawn by the server, carried as 16
// lower-case hexadecimal digits, presented to the QUIC relay. A text that is
// not such a token is an error for the caller to report: a relay path
// without a token the server issued does not exist.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "qor-base/segredo.hpp"
#include "qor-proto/texto_secreto.hpp"

namespace qor::proto {

using TokenDeRelay = SegredoFixo<8>;

struct TokenDeRelayMalformado {
  std::string texto() const { return "token de relay malformado: esperava 16 dígitos hexadecimais minúsculos"; }
};

std::expected<TokenDeRelay, TokenDeRelayMalformado> ler_token_de_relay(const TextoSecreto& texto);
TextoSecreto texto_do_token_de_relay(const TokenDeRelay& token);

}  // namespace qor::proto

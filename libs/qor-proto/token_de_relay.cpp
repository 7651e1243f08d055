/*
 * Converts a relay token between 8 bytes and 16 lower-case hexadecimal digits, high digit first
 * both ways, so an accepted text comes back unchanged.
 */
#include "qor-proto/token_de_relay.hpp"

namespace qor::proto {

std::expected<TokenDeRelay, TokenDeRelayMalformado> ler_token_de_relay(const TextoSecreto& texto) {
  const auto& t = texto.texto();
  if (t.size() != 16) return std::unexpected(TokenDeRelayMalformado{});
  TokenDeRelay token;
  auto bytes = token.bytes_mut();
  for (std::size_t i = 0; i < 16; ++i) {
    char c = t[i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else return std::unexpected(TokenDeRelayMalformado{});
    // Digits 2k and 2k+1 share byte k: "a" then "7" gives 0xa << 4 | 7 = 0xa7.
    bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] << 4 | v);
  }
  return token;
}

TextoSecreto texto_do_token_de_relay(const TokenDeRelay& token) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string t(16, '0');
  for (std::size_t i = 0; i < 8; ++i) {
    t[2 * i] = kDigitos[token.bytes()[i] >> 4];
    t[2 * i + 1] = kDigitos[token.bytes()[i] & 0xf];
  }
  TextoSecreto s(t);
  // The constructor took a copy, so this working string is zeroed separately.
  apagar_memoria(t.data(), t.size());
  return s;
}

}  // namespace qor::proto

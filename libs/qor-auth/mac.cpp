/*
 * Computes HMAC-SHA256 in one call and compares byte strings by accumulating their differences
 * instead of stopping at one.
 */
#include "qor-auth/mac.hpp"

#include <sodium.h>

#include "qor-auth/libsodium.hpp"

namespace qor::auth {

std::array<std::uint8_t, 32> mac(std::span<const std::uint8_t> chave, std::span<const std::uint8_t> dados) {
  garantir_sodium();
  crypto_auth_hmacsha256_state estado;
  std::array<std::uint8_t, 32> saida{};
  crypto_auth_hmacsha256_init(&estado, chave.data(), chave.size());
  crypto_auth_hmacsha256_update(&estado, dados.data(), dados.size());
  crypto_auth_hmacsha256_final(&estado, saida.data());
  sodium_memzero(&estado, sizeof estado);  // it holds the key's pads
  return saida;
}

bool iguais_em_tempo_constante(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  // Bits are only ever ORed in, so 7 against 0x87 leaves 0x80 for good; volatile keeps the
  // compiler from ending the loop early.
  volatile std::uint8_t diferenca = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diferenca = diferenca | static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diferenca == 0;
}

}  // namespace qor::auth

/*
 * Derives keys in two steps: extrair condenses salt and material into a 32-byte key with one
 * HMAC-SHA256, and expandir stretches such a key to the wanted length by chaining HMAC blocks.
 * Both wipe the HMAC state once a block is finished.
 */
#include "qor-auth/hkdf.hpp"

#include <algorithm>
#include <array>

#include <sodium.h>

#include "qor-auth/libsodium.hpp"

namespace qor::auth::hkdf {

SegredoFixo<32> extrair(std::span<const std::uint8_t> sal, std::span<const std::uint8_t> material) {
  garantir_sodium();
  static constexpr std::array<std::uint8_t, 32> kSalVazio{};
  if (sal.empty()) sal = kSalVazio;
  SegredoFixo<32> prk;
  crypto_auth_hmacsha256_state estado;
  crypto_auth_hmacsha256_init(&estado, sal.data(), sal.size());
  crypto_auth_hmacsha256_update(&estado, material.data(), material.size());
  crypto_auth_hmacsha256_final(&estado, prk.bytes_mut().data());
  sodium_memzero(&estado, sizeof estado);
  return prk;
}

bool expandir(std::span<const std::uint8_t, 32> prk, std::span<const std::uint8_t> info,
              std::span<std::uint8_t> saida) {
  // The block counter is a single byte starting at 1, so a 256th block would wrap it to 0.
  if (saida.size() > kMaximo) return false;
  garantir_sodium();
  SegredoFixo<32> bloco;
  std::size_t feito = 0;
  for (std::uint8_t contador = 1; feito < saida.size(); ++contador) {
    crypto_auth_hmacsha256_state estado;
    crypto_auth_hmacsha256_init(&estado, prk.data(), prk.size());
    // The first block has no predecessor to chain from.
    if (contador > 1) crypto_auth_hmacsha256_update(&estado, bloco.bytes().data(), 32);
    crypto_auth_hmacsha256_update(&estado, info.data(), info.size());
    crypto_auth_hmacsha256_update(&estado, &contador, 1);
    crypto_auth_hmacsha256_final(&estado, bloco.bytes_mut().data());
    sodium_memzero(&estado, sizeof estado);
    // For 42 bytes the first round copies 32 and the second only 10.
    std::size_t n = std::min<std::size_t>(32, saida.size() - feito);
    std::copy_n(bloco.bytes().begin(), n, saida.begin() + static_cast<std::ptrdiff_t>(feito));
    feito += n;
  }
  return true;
}

}  // namespace qor::auth::hkdf

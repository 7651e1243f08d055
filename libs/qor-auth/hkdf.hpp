#pragma once
// HKDF with SHA-256 (RFC 5869), built on HMAC-SHA256: the key schedule of the
// handshake and the organisation derivation both use it.
#include <cstdint>
#include <span>

#include "qor-base/segredo.hpp"

namespace qor::auth::hkdf {

inline constexpr std::size_t kMaximo = 255 * 32;

// The pseudorandom key; an empty salt stands for 32 zero bytes.
SegredoFixo<32> extrair(std::span<const std::uint8_t> sal, std::span<const std::uint8_t> material);

// Fills `saida` entirely; false (and nothing usable) when it is longer than
// kMaximo bytes.
[[nodiscard]] bool expandir(std::span<const std::uint8_t, 32> prk, std::span<const std::uint8_t> info,
                            std::span<std::uint8_t> saida);

}  // namespace qor::auth::hkdf

#pragma once
// HMAC-SHA256 (RFC 2104), the key confirmation's MAC, and the comparison that
// checks it without telling an attacker how many bytes matched.
#include <array>
#include <cstdint>
#include <span>

namespace qor::auth {

std::array<std::uint8_t, 32> mac(std::span<const std::uint8_t> chave, std::span<const std::uint8_t> dados);

// Unequal lengths are unequal; equal lengths compare every byte, with no
// early exit and no branch on the data before the end.
bool iguais_em_tempo_constante(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace qor::auth

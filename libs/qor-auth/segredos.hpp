#pragma once
// Where a key exchange's 32 bytes come from: a password stretched with
// Argon2id and salted by the host's ID, a machine's share of its
// organisation's key, and the no-password pass phrase. Every peer must
// compute the same bytes, so the labels and parameters below never change
// without a new derivation version.
#include <cstdint>
#include <span>
#include <string_view>

#include "qor-proto/peer_id.hpp"
#include "qor-proto/segredo_pake.hpp"
#include "qor-proto/session_password.hpp"

namespace qor::auth {

// The no-password mode's default pass phrase (the setting that holds it may
// change it, and then every peer of the installation must share the change).
inline constexpr std::string_view kFraseSemSenhaPadrao = "qorbridge-sem-senha-v1";

// Argon2id, version 0x13, version 1 of the derivation.
inline constexpr std::uint32_t kArgon2MemoriaKib = 19456;
inline constexpr std::uint32_t kArgon2Passadas = 2;
inline constexpr std::uint32_t kArgon2Faixas = 1;

// About 19 MiB and two passes: run it off the network threads.
proto::SegredoPake segredo_da_senha(const proto::SessionPassword& senha, proto::PeerId host);

// HKDF-SHA256 of the organisation's key, the machine's ID as info.
proto::SegredoPake segredo_da_organizacao(std::span<const std::uint8_t, 32> chave_da_organizacao,
                                          proto::PeerId maquina);

}  // namespace qor::auth

#pragma once
// The bytes each side authenticates in its key confirmation: the version, the
// context and both SPAKE2 messages, each field a 4-byte big-endian length and
// its content, identical on the two sides.
#include <cstdint>
#include <span>
#include <vector>

#include "qor-auth/contexto_handshake.hpp"

namespace qor::auth {

std::vector<std::uint8_t> construir_transcrito(const ContextoHandshake& contexto,
                                               std::span<const std::uint8_t> mensagem_do_viewer,
                                               std::span<const std::uint8_t> mensagem_do_host);

}  // namespace qor::auth

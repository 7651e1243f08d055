#pragma once
// What one key exchange is bound to, and which side of it a machine plays.
#include <cstdint>
#include <string>
#include <string_view>

#include "qor-proto/peer_id.hpp"

namespace qor::auth {

// The viewer offers and is SPAKE2 side A; the host answers and is side B.
enum class PapelDaConexao : std::uint8_t { Offerer = 0, Answerer = 1 };

std::string_view nome_do_papel(PapelDaConexao papel);  // "Offerer", "Answerer"

// The same values on both sides. The transport fills the fingerprints by role
// (over QUIC the certificates' SHA-256 fingerprints, over WebRTC the values of
// the two descriptions' fingerprint lines); letter case does not matter.
struct ContextoHandshake {
  std::uint64_t sessao = 0;
  proto::PeerId viewer;
  proto::PeerId host;
  std::string fp_viewer;
  std::string fp_host;
};

}  // namespace qor::auth

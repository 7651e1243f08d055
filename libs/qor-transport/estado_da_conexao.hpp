#pragma once
#include <cstdint>

namespace qor::transport {

// The state of a session's transport connection, as the session loop reads
// it for either transport. The QUIC session handle only moves from Connected
// to Closed.
enum class EstadoDaConexao : std::uint8_t { Connecting = 0, Connected = 1, Disconnected = 2, Closed = 3, Failed = 4 };

}  // namespace qor::transport

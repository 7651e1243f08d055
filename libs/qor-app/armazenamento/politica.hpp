#pragma once
// The user's session policy, `politica.toml` in the configuration directory
// (log target qorbridge::politica).
#include <vector>

#include "qor-proto/peer_id.hpp"
#include "qor-session/session_config.hpp"

namespace qor::app {

// Never fails: a missing file, or no configuration directory, gives the
// defaults; a file that does not load gives them too, with a WARN line.
session::SessionConfig carregar_politica();

// Replaces the blocked IDs and the limits, keeping every other key of the
// file. False, with an ERROR line, when the result does not validate, the
// write fails, or the file exists but does not load: saving over it would
// drop its other keys, the unattended policy among them.
bool gravar_politica(std::vector<proto::PeerId> bloqueados, const session::Limites& limites);

}  // namespace qor::app

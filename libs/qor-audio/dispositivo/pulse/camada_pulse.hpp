#pragma once
// The sound system's layer on PulseAudio, through its threaded main loop.
// The output device is the server's default sink (its description as the
// name, its sample format as the mix format and as the one supported range, as
// a shared-mode device offers); loopback records the sink's monitor source;
// output plays into the sink. A server that does not answer, or one without
// a default sink, is a machine without an output device. No daemon is ever
// started on our behalf.
#include <optional>
#include <string>

#include "qor-audio/dispositivo/camada.hpp"

namespace qor::audio {

// `servidor` is a PulseAudio server address ("unix:/run/…/native"); none
// means libpulse's own choice (PULSE_SERVER, then the user's runtime folder).
FabricaDeCamada fabrica_pulse(std::optional<std::string> servidor = std::nullopt);

}  // namespace qor::audio

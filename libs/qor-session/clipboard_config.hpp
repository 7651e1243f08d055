#pragma once
// What the clipboard synchronisation may do in each direction, and how large
// a content it accepts. The session policy holds one of these and carries it
// without interpreting it.
#include <cstddef>
#include <cstdint>

namespace qor::session {

enum class ModoClipboard : std::uint8_t {
  desligado = 0,   // nothing crosses in that direction
  manual = 1,      // contents cross only when the user asks
  automatico = 2,  // contents are also sent on their own
};

struct ClipboardConfig {
  ModoClipboard host_para_viewer = ModoClipboard::desligado;
  ModoClipboard viewer_para_host = ModoClipboard::desligado;
  std::size_t limite_bytes = 3145728;  // larger contents are refused

  friend bool operator==(const ClipboardConfig&, const ClipboardConfig&) = default;
};

}  // namespace qor::session

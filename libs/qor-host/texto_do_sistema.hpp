#pragma once
// Names from the system (file names, paths, environment values) are bytes;
// the viewer, the window and the trail take text. The conversion is lossy:
// each invalid UTF-8 sequence becomes one U+FFFD.
#include <optional>
#include <string>
#include <string_view>

namespace qor::host {

std::string texto_do_sistema(std::string_view bytes);

// Absent stays absent. The name of a transferred file in the audit trail.
std::optional<std::string> nome_como_texto(const std::optional<std::string>& nome);

}  // namespace qor::host

#pragma once
// The web viewer's files, embedded at build time from libs/qor-viewer/web/
// (CMake writes the source that defines this).
#include <optional>
#include <string_view>

namespace qor::viewer {

// `nome` relative to web/, e.g. "pkg/qor_wasm.js".
std::optional<std::string_view> arquivo_web_embutido(std::string_view nome);

}  // namespace qor::viewer

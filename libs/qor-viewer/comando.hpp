#pragma once
// The `qor-viewer` command: parse the arguments, resolve the secret sources,
// choose the mode and run it. Help, version and the banner go to standard
// output; usage errors (exit 2), start-up errors (exit 1) and the log go to
// standard error.
#include <span>
#include <string_view>

namespace qor::viewer {

// `argumentos` without the program's name; returns the exit code.
int executar_qor_viewer(std::span<const std::string_view> argumentos);

}  // namespace qor::viewer

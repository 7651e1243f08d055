#pragma once
// A paste done on the clipboard thread as a pasting program does it, for a
// platform whose programs take finished files by path: read the descriptor
// block, then each "FileContents" stream to its end (each file is asked for
// when its stream is, so they come one after another), then the staged
// paths. Blocks while the files arrive.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "qor-host/clipboard_com/objeto_de_dados.hpp"

namespace qor::host {

// The staged files in offer order; the text of what failed otherwise.
std::expected<std::vector<std::filesystem::path>, std::string> colar_arquivos(ObjetoDeDados& objeto);

}  // namespace qor::host

#pragma once
// The per-user private folder for temporary and staging files: never a fixed
// name in a shared folder, where another user could plant a link or read
// what we stage.
#include <expected>
#include <filesystem>
#include <string_view>

#include "qor-base/arquivo_atomico.hpp"

namespace qor {

// `$XDG_RUNTIME_DIR/<nome>` when that variable is set, else
// `<temporary directory>/qorbridge-<uid>/<nome>`; the folders ours are made
// 0700 when missing. Each folder of ours on the way is used only when it is a
// real directory (not a link), owned by this user and without any right for
// the group or others; otherwise the error says which folder and why.
// `nome` is one path component of our own choosing ("qorbridge-clipboard").
std::expected<std::filesystem::path, ErroDeArquivo> pasta_privada(std::string_view nome);

}  // namespace qor

#pragma once
// Owner-only files: mode 0600 and no extended access list, so that nothing a
// folder's default list grants survives (the secrets, the credential, the
// account, the deployment record, the policy, the logs).
#include <expected>
#include <filesystem>
#include <string_view>

#include "qor-base/arquivo_atomico.hpp"

namespace qor::app {

// The file must exist. Error: "não consegui aplicar as permissões em {}: {}".
std::expected<void, ErroDeArquivo> restringir_acesso(const std::filesystem::path& caminho);

// Replaces the file whole, owner-only from its first byte: a restricted
// sibling temporary is written and renamed into place, so a failed write
// leaves the old file as it was.
std::expected<void, ErroDeArquivo> gravar_restrito(const std::filesystem::path& caminho, std::string_view bytes);

}  // namespace qor::app

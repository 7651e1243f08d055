#pragma once
// The user's contacts, `catalogo.json` in the configuration directory, in
// the indented form of qor-proto's writer. Replaced whole (0644): a file cut
// short would read as an empty catalogue, and favourites-only would then
// refuse everyone.
#include <cstdint>
#include <expected>
#include <filesystem>

#include "qor-base/arquivo_atomico.hpp"
#include "qor-proto/catalogo.hpp"

namespace qor::app {

std::expected<void, ErroDeArquivo> gravar_catalogo(const proto::Catalogo& catalogo,
                                                   const std::filesystem::path& caminho);
// Never fails: missing, unreadable or malformed gives an empty catalogue.
proto::Catalogo ler_catalogo(const std::filesystem::path& caminho);

// The first contact with the ID gets the time; absent, it is appended.
void registrar_acesso(proto::Catalogo& catalogo, proto::PeerId id, std::uint64_t quando);
// Every contact with the ID.
void remover(proto::Catalogo& catalogo, proto::PeerId id);

}  // namespace qor::app

#pragma once
// The user's one-value settings, one small file each in the configuration
// directory, named after the setting, with no line break. A flag is on while
// its file exists, whatever it holds; text values are trimmed when read and
// an empty one counts as absent. Writers replace a file whole (0644) and
// absorb every failure, leaving the previous file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qor::app {

enum class Tema : std::uint8_t { Sistema, Claro, Escuro };  // "sistema", "claro", "escuro"

void salvar_tema(Tema tema);
void salvar_idioma(bool ingles);  // "en", else "pt"

void salvar_servidor(std::string_view endereco);  // untrimmed
std::optional<std::string> ler_servidor();

void definir_so_favoritos(bool ligado);
bool so_favoritos();
void definir_gravar_sessoes(bool ligado);
bool gravar_sessoes();

// None removes the setting.
void definir_pasta_de_arquivos(const std::optional<std::filesystem::path>& pasta);
// Only a folder that exists (links followed).
std::optional<std::filesystem::path> ler_pasta_de_arquivos();
// Where received files go: the chosen folder, else the Downloads folder when
// it exists, else "recebidos" in the per-user data directory (created 0700).
// None when even that cannot be had: received files are then refused, never
// dropped into the current directory.
std::optional<std::filesystem::path> pasta_de_arquivos();

// An empty text (once trimmed) removes the setting.
void gravar_cert_confiado(std::string_view caminho);
std::optional<std::filesystem::path> ler_cert_confiado();

// Only removed, with unattended access.
void desligar_auto_aceitar();

}  // namespace qor::app

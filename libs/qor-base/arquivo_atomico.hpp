#pragma once
// Files that must never be seen half-written: the bytes go to a sibling
// "<name>.tmp", are flushed to disk, and the temporary is renamed into place.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace qor {

struct ErroDeArquivo {
  std::string texto_;  // action, path and cause, in Portuguese
  int codigo = 0;      // errno, for callers that must tell "missing" apart
  const std::string& texto() const { return texto_; }
};

inline constexpr mode_t kSomenteDono = 0600;
inline constexpr mode_t kPastaDoDono = 0700;

// Gives an open file exactly `modo` and drops its extended access list, so
// that nothing a folder's default list handed to it survives. Nothing, or the
// errno of the failed step.
std::expected<void, int> restringir_descritor(int fd, mode_t modo);

// Writes `conteudo` to `caminho` atomically with the given mode (the
// temporary is restricted as above before any byte is written). On failure
// the previous file, if any, is untouched and the temporary is removed.
std::expected<void, ErroDeArquivo> escrever_atomico(const std::filesystem::path& caminho,
                                                    std::string_view conteudo,
                                                    mode_t modo = kSomenteDono);
// The same through a temporary the caller names; it must be a sibling of
// `caminho`, so that the rename stays inside one file system.
std::expected<void, ErroDeArquivo> escrever_atomico_via(const std::filesystem::path& caminho,
                                                        const std::filesystem::path& temporario,
                                                        std::string_view conteudo,
                                                        mode_t modo = kSomenteDono);

// Creates the folder and its missing parents; folders it creates get `modo`.
std::expected<void, ErroDeArquivo> criar_pastas(const std::filesystem::path& pasta,
                                                mode_t modo = kPastaDoDono);

// Reads a whole file.
std::expected<std::string, ErroDeArquivo> ler_arquivo(const std::filesystem::path& caminho);

}  // namespace qor

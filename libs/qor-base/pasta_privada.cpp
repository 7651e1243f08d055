/*
 * Chooses a base folder from the environment, then creates and checks the folders it is
 * responsible for, parent before child. A runtime directory given by the environment is taken as
 * it is, and only the folder inside it is checked. The first failed check ends the call with an
 * error that carries an errno-style code.
 */
#include "qor-base/pasta_privada.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "qor-base/erro.hpp"
#include "qor-base/texto.hpp"

namespace qor {
namespace {

ErroDeArquivo erro_da_pasta(const std::filesystem::path& pasta, std::string_view motivo, int codigo) {
  return ErroDeArquivo{fmt::format("pasta privada {} {}", entre_aspas(pasta.string()), motivo), codigo};
}

// Creates the folder when missing, then judges what is there without
// following a link.
std::expected<void, ErroDeArquivo> garantir_pasta_nossa(const std::filesystem::path& pasta) {
  // Creating first and accepting EEXIST leaves no gap between a test and the creation; whatever
  // already stood there must pass the checks below.
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) {
    // Saved at once, because the formatting that follows may change `errno`.
    int codigo = errno;
    return std::unexpected(erro_da_pasta(pasta, fmt::format("não pôde ser criada: {}", std::strerror(codigo)), codigo));
  }
  struct stat st {};
  // `lstat` describes a link itself, so a link to a directory fails the directory test below.
  if (::lstat(pasta.c_str(), &st) != 0) {
    int codigo = errno;
    return std::unexpected(erro_da_pasta(pasta, fmt::format("não pôde ser lida: {}", std::strerror(codigo)), codigo));
  }
  if (!S_ISDIR(st.st_mode))
    return std::unexpected(erro_da_pasta(pasta, "não é uma pasta (é um link ou outro tipo de arquivo)", ENOTDIR));
  if (st.st_uid != ::geteuid())
    return std::unexpected(erro_da_pasta(pasta, "pertence a outro usuário", EPERM));
  // The mask covers the six bits of group and others: 0750 leaves 050 and is refused, 0700 leaves
  // 0.
  if ((st.st_mode & 077) != 0)
    return std::unexpected(erro_da_pasta(
        pasta, fmt::format("dá acesso ao grupo ou a outros (modo {:o})", st.st_mode & 07777), EPERM));
  return {};
}

std::filesystem::path pasta_temporaria() {
  std::error_code ec;
  auto pasta = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : pasta;
}

}  // namespace

std::expected<std::filesystem::path, ErroDeArquivo> pasta_privada(std::string_view nome) {
  std::filesystem::path base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A variable that is set but empty counts as unset.
  if (runtime != nullptr && *runtime != '\0') {
    base = runtime;
  } else {
    base = pasta_temporaria() / fmt::format("qorbridge-{}", ::geteuid());
    // `mkdir` makes one level only, so the parent has to exist before the child.
    QOR_TRY(garantir_pasta_nossa(base));
  }
  auto pasta = base / std::string(nome);
  QOR_TRY(garantir_pasta_nossa(pasta));
  return pasta;
}

}  // namespace qor

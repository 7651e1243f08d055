/*
 * Initialises libsodium once per process through a function-local static, which C++ makes
 * thread-safe, and aborts with a message on stderr if that fails.
 */
#include "qor-auth/libsodium.hpp"

#include <cstdio>
#include <cstdlib>

#include <sodium.h>

namespace qor::auth {

void garantir_sodium() {
  static const bool pronto = [] {
    if (sodium_init() < 0) invariante_quebrada("libsodium não pôde ser inicializada");
    return true;
  }();
  (void)pronto;
}

void invariante_quebrada(std::string_view mensagem) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(mensagem.size()), mensagem.data());
  std::abort();
}

}  // namespace qor::auth

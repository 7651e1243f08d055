#pragma once
// libsodium must be initialised once before its first use; every entry point
// of this library that reaches it calls this first.
#include <string_view>

namespace qor::auth {

void garantir_sodium();

// A derivation with fixed sizes that still failed: the process cannot go on
// with a secret it did not get.
[[noreturn]] void invariante_quebrada(std::string_view mensagem);

}  // namespace qor::auth

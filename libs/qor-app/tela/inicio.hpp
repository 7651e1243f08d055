#pragma once
// The settings the window starts with, each from its per-user file with its
// own fallback.
#include <string>

#include "qor-app/armazenamento/ajustes_do_usuario.hpp"

namespace qor::app {

// The signalling server when neither the file nor QOR_SERVIDOR names one.
inline constexpr const char* kServidorPadrao = "wss://sinal.qorfabricante.com.br";

// LC_ALL, else LC_MESSAGES, else LANG (the first one set and not empty):
// English for a language code "en", Portuguese for anything else.
bool idioma_do_sistema_ingles();
// The file `idioma` when it names a known language, else the system's.
bool idioma_inicial_ingles();
// Exactly "claro" or "escuro" once trimmed; Sistema for anything else.
Tema tema_inicial();
// The file `servidor` (a blank one counts as absent), else QOR_SERVIDOR
// even when empty (when it is UTF-8), else the default.
std::string servidor_inicial();

}  // namespace qor::app

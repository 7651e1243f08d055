#pragma once
// The command-line actions that print their result and end: each gives the
// exit code (0 done, 1 failed, 2 wrong command line) after writing its text
// to standard output (results) or standard error.
#include <string>
#include <string_view>
#include <vector>

namespace qor::app {

extern const std::string_view kTextoDeAjuda;

// The whole command line after the program's name, and where each argument
// lives in the process's own argument vector, so that a password given on
// it can be wiped from what /proc/PID/cmdline shows.
struct LinhaDeComando {
  std::vector<std::string> argumentos;
  std::vector<char*> originais;  // one per argument, or empty

  bool tem(std::string_view opcao) const;
  // The argument right after the option's first occurrence.
  const std::string* valor_de(std::string_view opcao) const;
  // Overwrites the argument after the option in the process's vector.
  void apagar_valor_de(std::string_view opcao);
};

int mostrar_ajuda();
int mostrar_versao();
int implantar(const LinhaDeComando& linha);
int definir_senha_fixa(LinhaDeComando& linha);

}  // namespace qor::app

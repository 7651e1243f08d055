#pragma once
// For tests: a bare X11 window standing for the main window, and its
// urgency hint read back. Kept apart so that Xlib's macros stay out of the
// tests' own names.
#include "qor-x11/conexao.hpp"

namespace qor::app::testes_do_laco {

x11::Id criar_janela_de_teste(x11::Conexao& conexao);
bool janela_urgente(x11::Conexao& conexao, x11::Id janela);

}  // namespace qor::app::testes_do_laco

#pragma once
// The answer to the viewer's `listar_diretorio`: always a message ready to
// send, `ConteudoDiretorio` with the entries or `ErroFs` with the reason.
// Reads the directory on the calling thread.
#include <string>

#include "qor-control/controle.hpp"

namespace qor::host {

// An empty path lists the user's home ($HOME, else the password database,
// else "/"). Folders come first, then the rest, each group by lower-cased
// name in byte order; a symbolic link is never a folder. The path is
// answered as given, not made absolute. A listing whose message would pass
// the control channel's limit answers `ErroFs` instead, since a message that
// is never sent would leave the viewer waiting.
control::Controle listar_pasta_para_o_viewer(const std::string& caminho);

}  // namespace qor::host

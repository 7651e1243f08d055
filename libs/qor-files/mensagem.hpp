#pragma once
// The transfer messages as this engine reads them: every one names its
// transfer, and every one has a diagnostic form for error texts.
#include <string>

#include "qor-control/mensagem.hpp"

namespace qor::files {

using control::HashConteudo;
using control::MarcaClipboard;
using control::Mensagem;
using control::MotivoRecusa;
using control::TransferId;
using control::kTamanhoDoBloco;

TransferId id_de(const Mensagem& m);

// "Aceite { id: TransferId(7) }"; a block lists every data byte.
std::string depuracao(const Mensagem& m);
std::string depuracao(const MotivoRecusa& m);
std::string depuracao(const MarcaClipboard& m);

}  // namespace qor::files

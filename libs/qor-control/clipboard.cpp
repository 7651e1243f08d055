#include "qor-control/clipboard.hpp"

#include <fmt/format.h>

#include "qor-proto/depuracao.hpp"

namespace qor::control {

std::string ClipboardMensagem::depuracao() const {
  return fmt::format("ClipboardMensagem {{ seq: {}, conteudo: {} }}", seq, proto::depuracao(conteudo));
}

}  // namespace qor::control

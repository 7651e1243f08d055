/*
 * Formats a screen as one line of debug text, passing its name through entre_aspas.
 */
#include "qor-proto/tela_info.hpp"

#include <fmt/format.h>

#include "qor-base/texto.hpp"

namespace qor::proto {

std::string TelaInfo::depuracao() const {
  return fmt::format("TelaInfo {{ id: {}, nome: {}, largura: {}, altura: {}, primary: {} }}", id, entre_aspas(nome),
                     largura, altura, primary);
}

}  // namespace qor::proto

#include "qor-json/erro.hpp"

#include <fmt/format.h>

namespace qor::json {

std::string Erro::texto() const {
  if (!posicao) return mensagem;
  return fmt::format("{} at line {} column {}", mensagem, posicao->linha, posicao->coluna);
}

}  // namespace qor::json

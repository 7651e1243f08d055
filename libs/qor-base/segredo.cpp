/*
 * Zeroes a range with `explicit_bzero`; null or empty input does nothing.
 */
#include "qor-base/segredo.hpp"

#include <cstring>

namespace qor {

void apagar_memoria(void* dados, std::size_t tamanho) {
  if (dados != nullptr && tamanho > 0) explicit_bzero(dados, tamanho);
}

}  // namespace qor

// A control message as either side of a session reads it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "qor-control/controle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  auto m = qor::control::Controle::decodificar(std::span<const std::uint8_t>(dados, tamanho));
  (void)m;
  return 0;
}

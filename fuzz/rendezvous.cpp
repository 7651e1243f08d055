// The rendezvous server's answer, as the client reads it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "qor-proto/rendezvous.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  auto r = qor::proto::ler_resposta_rendezvous(std::span<const std::uint8_t>(dados, tamanho));
  (void)r;
  return 0;
}

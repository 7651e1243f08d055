// A client's message as the signalling server reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qor-proto/client_message.hpp"
#include "qor-proto/depuracao.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  auto m = qor::proto::ler_client_message(std::string_view(reinterpret_cast<const char*>(dados), tamanho));
  if (m) (void)qor::proto::depuracao(*m);
  return 0;
}

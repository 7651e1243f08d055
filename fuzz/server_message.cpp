// A server's message as the signalling client reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qor-proto/depuracao.hpp"
#include "qor-proto/server_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  auto m = qor::proto::ler_server_message(std::string_view(reinterpret_cast<const char*>(dados), tamanho));
  if (m) (void)qor::proto::depuracao(*m);
  return 0;
}

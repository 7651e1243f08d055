// A relayed payload: the JSON value a relay message carries, then its
// typed reading.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qor-proto/depuracao.hpp"
#include "qor-proto/relay_payload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  auto v = qor::json::ler_texto<qor::json::Valor>(std::string_view(reinterpret_cast<const char*>(dados), tamanho));
  if (!v) return 0;
  auto p = qor::proto::relay_de_valor(*v);
  if (p) (void)qor::proto::depuracao(*p);
  return 0;
}

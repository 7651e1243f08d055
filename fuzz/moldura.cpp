// The helper's frames: the five header bytes, then a payload of the type the
// first byte names.
#include <cstddef>
#include <cstdint>
#include <span>

#include "qor-proto/moldura.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::span<const std::uint8_t> bytes(dados, tamanho);
  if (bytes.size() < qor::proto::kCabecalhoDaMoldura) return 0;
  auto c = qor::proto::ler_cabecalho(bytes.first<qor::proto::kCabecalhoDaMoldura>());
  (void)c;
  auto m = qor::proto::ler_moldura(bytes[0], bytes.subspan(qor::proto::kCabecalhoDaMoldura));
  (void)m;
  return 0;
}

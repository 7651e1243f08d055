#pragma once
// Skips, sixteen bytes at a time, the run of string bytes that need no escape:
// long strings (a file block travels as 32 KiB of hex digits) would
// otherwise be judged one branch per byte, twice per message.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qor::json::detalhe {

// From `i`, the first position whose 16-byte group holds a
// quote, a backslash, a control character or (when `so_ascii`) a byte from
// 0x80 on; the caller finishes byte by byte from there.
inline std::size_t pular_corrida(const unsigned char* dados, std::size_t i, std::size_t n, bool so_ascii) {
  // GCC's generic vectors: SSE2 here, plain words where there is none.
  using V = unsigned char __attribute__((vector_size(16)));
  const unsigned char limite = so_ascii ? 0x7F : 0xFF;
  auto especial = [&](std::size_t j) {
    V v;
    std::memcpy(&v, dados + j, 16);
    return reinterpret_cast<V>((v < 0x20) | (v == '"') | (v == '\\') | (v > limite));
  };
  auto algum = [](V v) {
    std::uint64_t metades[2];
    std::memcpy(metades, &v, 16);
    return (metades[0] | metades[1]) != 0;
  };
  // Four groups per test while nothing turns up, then group by group.
  while (i + 64 <= n && !algum(especial(i) | especial(i + 16) | especial(i + 32) | especial(i + 48))) i += 64;
  while (i + 16 <= n && !algum(especial(i))) i += 16;
  return i;
}

}  // namespace qor::json::detalhe

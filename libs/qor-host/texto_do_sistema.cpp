#include "qor-host/texto_do_sistema.hpp"

#include <cstddef>
#include <cstdint>

namespace qor::host {
namespace {

constexpr std::string_view kSubstituto = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or 0 with `invalidos` set to
// the length of the maximal prefix that could have begun one (at least 1),
// which is replaced as a whole.
std::size_t sequencia_valida(std::string_view s, std::size_t i, std::size_t& invalidos) {
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t c = b(i);
  invalidos = 1;
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint8_t min2 = 0x80, max2 = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) min2 = 0xA0;  // overlong
    if (c == 0xED) max2 = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) min2 = 0x90;  // overlong
    if (c == 0xF4) max2 = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (i + k >= s.size()) return 0;
    const std::uint8_t d = b(i + k);
    const std::uint8_t lo = k == 1 ? min2 : 0x80, hi = k == 1 ? max2 : 0xBF;
    if (d < lo || d > hi) return 0;
    invalidos = k + 1;
  }
  return n;
}

}  // namespace

std::string texto_do_sistema(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t invalidos = 0;
    if (std::size_t n = sequencia_valida(bytes, i, invalidos)) {
      r.append(bytes.substr(i, n));
      i += n;
    } else {
      r.append(kSubstituto);
      i += invalidos;
    }
  }
  return r;
}

std::optional<std::string> nome_como_texto(const std::optional<std::string>& nome) {
  if (!nome) return std::nullopt;
  return texto_do_sistema(*nome);
}

}  // namespace qor::host

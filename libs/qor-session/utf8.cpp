/*
 * Checks that bytes are strict UTF-8 and counts the characters of such text, in one forward pass
 * each.
 */
#include "qor-session/utf8.hpp"

#include <cstdint>

namespace qor::session {

bool utf8_valido(std::string_view texto) {
  const auto* s = reinterpret_cast<const unsigned char*>(texto.data());
  const std::size_t n = texto.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // C0 and C1 could only start overlong forms, so two-byte sequences begin at C2.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid; checking here keeps the loop below
    // inside the buffer.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // ED A0 80 decodes to D800, a surrogate, and F4 90 80 80 to 110000, above the limit.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::size_t caracteres(std::string_view texto) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx, so counting the others counts characters.
  for (unsigned char c : texto)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace qor::session

/*
 * Builds quoted, escaped text in one pass over the input. Each character goes through the same
 * escape step, which either writes an escape or leaves the caller to copy the character unchanged.
 * ICU decodes the UTF-8 and supplies the character categories.
 */
#include "qor-base/texto.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qor {
namespace {

// The plain space is let through first because it shares its category with spaces that must be
// escaped, such as U+00A0.
bool nao_imprimivel(char32_t c) {
  if (c == U' ') return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return false;
  }
}

// The escape of `c`, or false when it stands as itself.
bool anexar_escape(std::string& destino, char32_t c, char aspa) {
  switch (c) {
    case U'\\': destino += "\\\\"; return true;
    case U'\0': destino += "\\0"; return true;
    case U'\t': destino += "\\t"; return true;
    case U'\r': destino += "\\r"; return true;
    case U'\n': destino += "\\n"; return true;
    default: break;
  }
  // Only the quote that encloses the text is escaped, so the other kind passes unchanged.
  if (c == static_cast<char32_t>(aspa)) {
    destino += '\\';
    destino += aspa;
    return true;
  }
  if (nao_imprimivel(c)) {
    destino += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    return true;
  }
  return false;
}

}  // namespace

void anexar_entre_aspas(std::string& destino, std::string_view texto) {
  destino += '"';
  const auto* s = reinterpret_cast<const uint8_t*>(texto.data());
  // ICU's macros index with `int32_t`, so the text must be shorter than 2 GiB.
  auto tamanho = static_cast<int32_t>(texto.size());
  int32_t i = 0;
  while (i < tamanho) {
    int32_t inicio = i;
    if (s[i] >= 0x20 && s[i] < 0x7f) {
      // Printable ASCII, the common case, without decoding.
      ++i;
      if (!anexar_escape(destino, s[inicio], '"')) destino += static_cast<char>(s[inicio]);
      continue;
    }
    UChar32 c;
    // Moves `i` past the character or the malformed sequence, so the loop advances either way. A
    // negative `c` marks malformed input, whose bytes are then written one by one: 0xFF gives
    // `\xff`.
    U8_NEXT(s, i, tamanho, c);
    if (c < 0) {
      for (int32_t j = inicio; j < i; ++j) destino += fmt::format("\\x{:02x}", s[j]);
    } else if (!anexar_escape(destino, static_cast<char32_t>(c), '"')) {
      destino.append(texto.data() + inicio, static_cast<std::size_t>(i - inicio));
    }
  }
  destino += '"';
}

std::string entre_aspas(std::string_view texto) {
  std::string s;
  s.reserve(texto.size() + 2);
  anexar_entre_aspas(s, texto);
  return s;
}

std::string caractere_entre_aspas(char32_t c) {
  std::string s = "'";
  if (!anexar_escape(s, c, '\'')) {
    uint8_t bytes[4];
    int32_t n = 0;
    UBool erro = false;
    // Four bytes hold any code point; a value with no UTF-8 form sets `erro` and is written in
    // hex.
    U8_APPEND(bytes, n, 4, static_cast<UChar32>(c), erro);
    if (erro) s += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    else s.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }
  s += '\'';
  return s;
}

}  // namespace qor

/*
 * Unicode-aware helpers over UTF-8 strings, with ICU doing the decoding, the white space test and
 * the case mapping. Malformed input never throws here: depending on the function it stops the
 * trimming, gives no character, or becomes a replacement character.
 */
#include "qor-base/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace qor::unicode {

// Trims from both ends by whole characters and stops at a malformed byte, which is kept. The
// second loop cannot pass `inicio`, so text made only of white space gives an empty string.
std::string aparar(std::string_view texto) {
  auto tamanho = static_cast<int32_t>(texto.size());
  const auto* s = reinterpret_cast<const uint8_t*>(texto.data());
  int32_t inicio = 0;
  while (inicio < tamanho) {
    int32_t i = inicio;
    UChar32 c;
    U8_NEXT(s, i, tamanho, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    inicio = i;
  }
  int32_t fim = tamanho;
  while (fim > inicio) {
    int32_t i = fim;
    UChar32 c;
    U8_PREV(s, 0, i, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    fim = i;
  }
  return std::string(texto.substr(static_cast<std::size_t>(inicio), static_cast<std::size_t>(fim - inicio)));
}

std::string minusculas(std::string_view texto) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
  // The root locale keeps the result independent of the machine's language settings, such as the
  // Turkish dotless i.
  u.toLower(icu::Locale::getRoot());
  std::string saida;
  u.toUTF8String(saida);
  return saida;
}

// Needs `i` below the text's size. It moves `i` forward even when it returns nothing, so a
// caller's loop always advances.
std::optional<char32_t> proximo_caractere(std::string_view texto, std::size_t& i) {
  const auto* s = reinterpret_cast<const uint8_t*>(texto.data());
  auto pos = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(s, pos, static_cast<int32_t>(texto.size()), c);
  i = static_cast<std::size_t>(pos);
  if (c < 0) return std::nullopt;
  return static_cast<char32_t>(c);
}

// The result is a view into `texto`. Cutting "aé" (3 bytes) at 2 finds a continuation byte there,
// steps back to 1 and gives "a".
std::string_view cortar_utf8(std::string_view texto, std::size_t bytes) {
  if (texto.size() <= bytes) return texto;
  std::size_t fim = bytes;
  // Back off continuation bytes so the cut falls before a lead byte.
  while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) --fim;
  return texto.substr(0, fim);
}

std::string utf8_com_substituicao(std::string_view bytes) {
  std::string saida;
  saida.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t inicio = i;
    // Valid characters are copied byte for byte; a malformed sequence becomes one U+FFFD, written
    // as its three UTF-8 bytes.
    if (proximo_caractere(bytes, i)) saida.append(bytes.substr(inicio, i - inicio));
    else saida += "\xEF\xBF\xBD";
  }
  return saida;
}

}  // namespace qor::unicode

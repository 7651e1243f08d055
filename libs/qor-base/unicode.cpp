#include "qor-base/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace qor::unicode {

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
  u.toLower(icu::Locale::getRoot());
  std::string saida;
  u.toUTF8String(saida);
  return saida;
}

}  // namespace qor::unicode

#include "qor-base/texto.hpp"

#include <fmt/format.h>

namespace qor {

void anexar_entre_aspas(std::string& destino, std::string_view texto) {
  destino += '"';
  for (char c : texto) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': destino += "\\\""; break;
      case '\\': destino += "\\\\"; break;
      case '\n': destino += "\\n"; break;
      case '\r': destino += "\\r"; break;
      case '\t': destino += "\\t"; break;
      case '\0': destino += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7F)
          destino += fmt::format("\\u{{{:x}}}", u);
        else
          destino += c;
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

}  // namespace qor

#include "qor-proto/depuracao.hpp"

#include <cmath>

#include "qor-json/numero.hpp"

namespace qor::proto {

std::string nome_de_depuracao(std::string_view nome_json) {
  std::string s;
  s.reserve(nome_json.size());
  bool inicio = true;
  for (char c : nome_json) {
    if (c == '_') {
      inicio = true;
      continue;
    }
    s += inicio && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    inicio = false;
  }
  return s;
}

void depurar_texto(std::string& saida, std::string_view t) {
  saida += '"';
  for (std::size_t i = 0; i < t.size(); ++i) {
    auto u = static_cast<unsigned char>(t[i]);
    switch (u) {
      case '"': saida += "\\\""; continue;
      case '\\': saida += "\\\\"; continue;
      case '\t': saida += "\\t"; continue;
      case '\n': saida += "\\n"; continue;
      case '\r': saida += "\\r"; continue;
      default: break;
    }
    if (u < 0x20 || u == 0x7f) {
      saida += fmt::format("\\u{{{:x}}}", u);
    } else if (u == 0xc2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) <= 0x9f &&
               static_cast<unsigned char>(t[i + 1]) >= 0x80) {
      // C1 controls, U+0080 to U+009F.
      saida += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(t[i + 1]));
      ++i;
    } else {
      saida += t[i];
    }
  }
  saida += '"';
}

namespace {

bool nao_finito(std::string& saida, double v) {
  if (std::isnan(v)) saida += "NaN";
  else if (std::isinf(v)) saida += v < 0 ? "-inf" : "inf";
  else return false;
  return true;
}

}  // namespace

void depurar_f64(std::string& saida, double v) {
  if (!nao_finito(saida, v)) json::anexar_f64(saida, v);
}

void depurar_f32(std::string& saida, float v) {
  if (!nao_finito(saida, v)) json::anexar_f32(saida, v);
}

}  // namespace qor::proto

#include "qor-json/escritor.hpp"

#include <charconv>

#include "qor-json/corrida.hpp"

namespace qor::json {

void anexar_string(std::string& saida, std::string_view v) {
  static constexpr char kHex[] = "0123456789abcdef";
  saida += '"';
  const auto* dados = reinterpret_cast<const unsigned char*>(v.data());
  std::size_t corrida = 0;
  for (std::size_t i = detalhe::pular_corrida(dados, 0, v.size(), false); i < v.size(); ++i) {
    auto c = dados[i];
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    saida.append(v.data() + corrida, i - corrida);
    corrida = i + 1;
    switch (c) {
      case '"': saida += "\\\""; break;
      case '\\': saida += "\\\\"; break;
      case '\b': saida += "\\b"; break;
      case '\t': saida += "\\t"; break;
      case '\n': saida += "\\n"; break;
      case '\f': saida += "\\f"; break;
      case '\r': saida += "\\r"; break;
      default:
        saida += "\\u00";
        saida += kHex[c >> 4];
        saida += kHex[c & 0xF];
    }
  }
  saida.append(v.data() + corrida, v.size() - corrida);
  saida += '"';
}

void Escritor::texto(std::string_view v) {
  separar();
  anexar_string(saida_, v);
}

void Escritor::chave(std::string_view k) {
  separar();
  anexar_string(saida_, k);
  saida_ += ':';
}

void Escritor::anexar_inteiro(std::int64_t v) {
  char buf[24];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, v);
  saida_.append(buf, fim);
}

void Escritor::anexar_inteiro(std::uint64_t v) {
  char buf[24];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, v);
  saida_.append(buf, fim);
}

std::string indentar(std::string_view compacto) {
  std::string saida;
  saida.reserve(compacto.size() * 2);
  int nivel = 0;
  auto quebrar = [&] {
    saida += '\n';
    saida.append(static_cast<std::size_t>(nivel) * 2, ' ');
  };
  for (std::size_t i = 0; i < compacto.size(); ++i) {
    char c = compacto[i];
    if (c == '"') {
      // Copy the string as it stands, escapes included.
      std::size_t j = i + 1;
      while (j < compacto.size() && compacto[j] != '"') j += compacto[j] == '\\' ? 2 : 1;
      saida.append(compacto.substr(i, j + 1 - i));
      i = j;
    } else if (c == '{' || c == '[') {
      char fecha = c == '{' ? '}' : ']';
      if (i + 1 < compacto.size() && compacto[i + 1] == fecha) {
        saida += c;
        saida += fecha;
        ++i;
      } else {
        saida += c;
        ++nivel;
        quebrar();
      }
    } else if (c == '}' || c == ']') {
      --nivel;
      quebrar();
      saida += c;
    } else if (c == ',') {
      saida += ',';
      quebrar();
    } else if (c == ':') {
      saida += ": ";
    } else {
      saida += c;
    }
  }
  return saida;
}

}  // namespace qor::json

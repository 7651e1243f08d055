#include "qor-proto/depuracao.hpp"

#include <cmath>

#include "qor-base/texto.hpp"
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

void depurar_texto(std::string& saida, std::string_view t) { anexar_entre_aspas(saida, t); }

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

#include "qor-proto/depuracao.hpp"

#include <cmath>

#include "qor-base/segredo.hpp"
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

std::string sem_senha_do_ice(std::string_view t) {
  constexpr std::string_view kMarca = "a=ice-pwd:";
  std::string s;
  for (;;) {
    auto i = t.find(kMarca);
    if (i == std::string_view::npos) break;
    s += t.substr(0, i + kMarca.size());
    t.remove_prefix(i + kMarca.size());
    auto fim = t.find_first_of("\r\n\\\"");
    s += kRedigida;
    t.remove_prefix(fim == std::string_view::npos ? t.size() : fim);
  }
  s += t;
  return s;
}

void depurar_texto(std::string& saida, std::string_view t) {
  if (t.find("a=ice-pwd:") == std::string_view::npos) anexar_entre_aspas(saida, t);
  else anexar_entre_aspas(saida, sem_senha_do_ice(t));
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

#pragma once
// The compact JSON writer: one growing buffer, no tree. Commas are placed by
// looking at the last byte written, so callers only open, name and close.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "qor-json/numero.hpp"

namespace qor::json {

class Escritor {
 public:
  Escritor() { saida_.reserve(128); }

  void nulo() { separar(); saida_ += "null"; }
  void booleano(bool v) { separar(); saida_ += v ? "true" : "false"; }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  void inteiro(T v) {
    separar();
    anexar_inteiro(static_cast<std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>>(v));
  }
  void f64(double v) { separar(); anexar_f64(saida_, v); }
  void f32(float v) { separar(); anexar_f32(saida_, v); }
  void texto(std::string_view v);

  void abrir_objeto() { separar(); saida_ += '{'; }
  void fechar_objeto() { saida_ += '}'; }
  void abrir_lista() { separar(); saida_ += '['; }
  void fechar_lista() { saida_ += ']'; }
  // A member's key; the value follows with any of the calls above.
  void chave(std::string_view k);
  // Raw JSON text taken as one value.
  void bruto(std::string_view json) { separar(); saida_ += json; }

  std::string& saida() { return saida_; }
  std::string terminar() && { return std::move(saida_); }

 private:
  void separar() {
    if (saida_.empty()) return;
    char ultimo = saida_.back();
    if (ultimo != '[' && ultimo != '{' && ultimo != ':') saida_ += ',';
  }
  void anexar_inteiro(std::int64_t v);
  void anexar_inteiro(std::uint64_t v);

  std::string saida_;
};

// Escapes as our readers and peers expect: \" \\ \b \t \n \f \r, other
// control bytes as \u00XX; everything else, "/" and DEL included, unchanged.
void anexar_string(std::string& saida, std::string_view v);

// The indented form (two spaces a level, "key": value) of compact JSON text.
std::string indentar(std::string_view compacto);

}  // namespace qor::json

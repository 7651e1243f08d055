#pragma once
// A generic JSON value, for the fields that carry "any JSON" (the relay
// payload). Objects keep their keys in ascending byte order; a repeated key
// keeps its last value.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor-json/erro.hpp"

namespace qor::json {

class Leitor;
class Escritor;

struct Valor {
  using Lista = std::vector<Valor>;
  using Objeto = std::map<std::string, Valor, std::less<>>;
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Lista, Objeto> v;

  bool eh_nulo() const { return std::holds_alternative<std::monostate>(v); }
  friend bool operator==(const Valor&, const Valor&) = default;
};

Resultado<Valor> ler_valor(Leitor& leitor);
void escrever_valor(Escritor& escritor, const Valor& valor);

}  // namespace qor::json

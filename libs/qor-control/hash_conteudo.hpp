#pragma once
// The SHA-256 of a whole transferred content. On the wire: 64 hex digits,
// written in lower case and read in either case.
#include <array>
#include <cstdint>
#include <string>

#include "qor-json/tipos.hpp"

namespace qor::control {

struct HashConteudo {
  std::array<std::uint8_t, 32> bytes{};

  std::string hex() const;
  std::string depuracao() const;  // "HashConteudo([0, 1, ...])", the 32 bytes as numbers

  friend bool operator==(const HashConteudo&, const HashConteudo&) = default;
};

}  // namespace qor::control

template <>
struct qor::json::Texto<qor::control::HashConteudo> {
  static Resultado<qor::control::HashConteudo> ler(Leitor& l);
  static void escrever(Escritor& e, const qor::control::HashConteudo& h) { e.texto(h.hex()); }
};

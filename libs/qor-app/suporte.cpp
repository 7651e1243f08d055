#include "qor-app/suporte.hpp"

#include <sodium.h>

#include "qor-base/hex.hpp"
#include "qor-base/unicode.hpp"

namespace qor::app {

std::optional<std::vector<std::uint8_t>> de_hex(std::string_view texto) {
  auto bytes = hex::decodificar(unicode::aparar(texto));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string para_hex(std::span<const std::uint8_t> bytes) { return hex::codificar(bytes); }

std::string sortear_senha(std::size_t n) {
  std::string senha;
  senha.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    senha += kAlfabetoDeSenhas[randombytes_uniform(static_cast<std::uint32_t>(kAlfabetoDeSenhas.size()))];
  return senha;
}

std::optional<Idioma> Idioma::do_codigo(std::string_view codigo) {
  auto aparado = unicode::aparar(codigo);
  std::string parte = aparado.substr(0, aparado.find_first_of("-._"));
  for (auto& c : parte)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (parte == "pt") return Idioma{Lingua::Portugues};
  if (parte == "en") return Idioma{Lingua::Ingles};
  return std::nullopt;
}

}  // namespace qor::app

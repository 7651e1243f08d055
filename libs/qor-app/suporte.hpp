#pragma once
// Small pieces several parts of the program share: hexadecimal text, random
// passwords, the interface language.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor::app {

// Trimmed; an odd count or a non-hex pair gives none; blank gives no bytes.
std::optional<std::vector<std::uint8_t>> de_hex(std::string_view texto);
std::string para_hex(std::span<const std::uint8_t> bytes);  // lower case

// The characters that cannot be misread: no i, l, o, 0 or 1.
inline constexpr std::string_view kAlfabetoDeSenhas = "abcdefghjkmnpqrstuvwxyz23456789";
// n characters drawn uniformly (libsodium) from the alphabet above.
std::string sortear_senha(std::size_t n);

struct Idioma {
  enum class Lingua : std::uint8_t { Portugues, Ingles } lingua = Lingua::Portugues;

  // "pt-BR", "PT", " en ", "en_US.UTF-8"; none for "eng", "-en", "".
  static std::optional<Idioma> do_codigo(std::string_view codigo);
  friend bool operator==(const Idioma&, const Idioma&) = default;
};

}  // namespace qor::app

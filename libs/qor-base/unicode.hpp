#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qor::unicode {

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string aparar(std::string_view texto);
// Full Unicode lower-case mapping (root locale), final sigma included.
std::string minusculas(std::string_view texto);

// The code point that starts at `i` in UTF-8 text, moving `i` past it; on an
// ill-formed sequence, nothing, with `i` moved past the bytes that form it.
std::optional<char32_t> proximo_caractere(std::string_view texto, std::size_t& i);
// The longest start of the text of at most `bytes` bytes that does not split
// a character.
std::string_view cortar_utf8(std::string_view texto, std::size_t bytes);
// Valid UTF-8, with each ill-formed sequence replaced by U+FFFD.
std::string utf8_com_substituicao(std::string_view bytes);

}  // namespace qor::unicode

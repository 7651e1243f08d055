#pragma once
#include <cstddef>
#include <string_view>

namespace qor::session {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8_valido(std::string_view texto);
// Unicode scalar values in text already known to be UTF-8.
std::size_t caracteres(std::string_view texto);

}  // namespace qor::session

#pragma once
#include <string>
#include <string_view>

namespace qor::unicode {

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string aparar(std::string_view texto);
// Full Unicode lower-case mapping (root locale), final sigma included.
std::string minusculas(std::string_view texto);

}  // namespace qor::unicode

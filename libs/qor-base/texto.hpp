#pragma once
// Small text helpers shared by error messages, diagnostic forms and logs.
#include <string>
#include <string_view>

namespace qor {

// The text between double quotes, with the quote, the backslash and every
// control character escaped (\n, \t, \r, \0, else \u{1b}), so text from the
// outside can reach a terminal or a log safely.
std::string entre_aspas(std::string_view texto);
void anexar_entre_aspas(std::string& destino, std::string_view texto);

}  // namespace qor

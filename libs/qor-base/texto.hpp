#pragma once
// Small text helpers shared by error messages, diagnostic forms and logs.
#include <string>
#include <string_view>

namespace qor {

// The text between double quotes, safe to show on a terminal or in a log:
// a backslash becomes \\, a double quote \", NUL \0, tab \t, carriage return
// \r, line feed \n; every other control character (C0, DEL, C1) and every
// character that is not printable (the Unicode categories Cc, Cf, Cs, Co, Cn,
// Zl, Zp, and Zs other than the plain space) becomes \u{hex}, the code point
// in lower case without leading zeros. A byte that is not part of valid
// UTF-8 shows as \x followed by its two hex digits. Everything else, accented
// letters included, stays as it is.
std::string entre_aspas(std::string_view texto);
void anexar_entre_aspas(std::string& destino, std::string_view texto);

// One character between single quotes by the same rules, with the single
// quote written \' and the double quote left as it is: '?', '\u{202e}'.
std::string caractere_entre_aspas(char32_t c);

}  // namespace qor

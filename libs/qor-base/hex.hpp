#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor::hex {

inline constexpr std::string_view kImpar = "hexadecimal com número ímpar de dígitos";
inline constexpr std::string_view kNaoHex = "caractere não hexadecimal";

// Lower-case digits, high nibble first.
std::string codificar(std::span<const std::uint8_t> bytes);
// The same digits written at `saida`, which holds 2 × bytes.size() chars (a
// secret's digits go straight into the zeroing buffer that keeps them).
void codificar_em(std::span<const std::uint8_t> bytes, char* saida);
// Exactly saida.size() bytes from twice as many digits of either case; false
// (and `saida` partly written) for any other length or a non-digit.
bool decodificar_em(std::string_view texto, std::span<std::uint8_t> saida);
// Either case; the error is one of the two texts above.
std::expected<std::vector<std::uint8_t>, std::string> decodificar(std::string_view texto);

}  // namespace qor::hex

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
// Either case; the error is one of the two texts above.
std::expected<std::vector<std::uint8_t>, std::string> decodificar(std::string_view texto);

}  // namespace qor::hex

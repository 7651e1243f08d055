#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor::base64 {

// Standard alphabet with padding.
std::string codificar(std::span<const std::uint8_t> bytes);
// Strict: padding required, no whitespace, no bits left over in the last digit.
// The error is a Portuguese text.
std::expected<std::vector<std::uint8_t>, std::string> decodificar(std::string_view texto);

}  // namespace qor::base64

#include "qor-base/hex.hpp"

#include <array>

namespace qor::hex {

std::string codificar(std::span<const std::uint8_t> bytes) {
  // Two digits per byte from one table: a block of 16 KiB is on the hot path
  // of every file transfer.
  static constexpr auto kPares = [] {
    constexpr char kDigitos[] = "0123456789abcdef";
    std::array<char, 512> t{};
    for (std::size_t b = 0; b < 256; ++b) {
      t[2 * b] = kDigitos[b >> 4];
      t[2 * b + 1] = kDigitos[b & 0xF];
    }
    return t;
  }();
  std::string texto(bytes.size() * 2, '\0');
  char* saida = texto.data();
  for (std::uint8_t b : bytes) {
    *saida++ = kPares[2u * b];
    *saida++ = kPares[2u * b + 1];
  }
  return texto;
}

namespace {

constexpr std::array<std::uint8_t, 256> kValores = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(0xFF);  // not a digit
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
  return t;
}();

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decodificar(std::string_view texto) {
  if (texto.size() % 2 != 0) return std::unexpected(std::string(kImpar));
  std::vector<std::uint8_t> bytes(texto.size() / 2);
  const auto* entrada = reinterpret_cast<const unsigned char*>(texto.data());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint8_t alto = kValores[entrada[2 * i]];
    std::uint8_t baixo = kValores[entrada[2 * i + 1]];
    if ((alto | baixo) > 0xF) return std::unexpected(std::string(kNaoHex));
    bytes[i] = static_cast<std::uint8_t>(alto << 4 | baixo);
  }
  return bytes;
}

}  // namespace qor::hex

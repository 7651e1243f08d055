#include "qor-base/hex.hpp"

namespace qor::hex {

std::string codificar(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string texto(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    texto[2 * i] = kDigitos[bytes[i] >> 4];
    texto[2 * i + 1] = kDigitos[bytes[i] & 0xF];
  }
  return texto;
}

namespace {
int valor_do_digito(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decodificar(std::string_view texto) {
  if (texto.size() % 2 != 0) return std::unexpected(std::string(kImpar));
  std::vector<std::uint8_t> bytes(texto.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int alto = valor_do_digito(texto[2 * i]);
    int baixo = valor_do_digito(texto[2 * i + 1]);
    if (alto < 0 || baixo < 0) return std::unexpected(std::string(kNaoHex));
    bytes[i] = static_cast<std::uint8_t>(alto << 4 | baixo);
  }
  return bytes;
}

}  // namespace qor::hex

#include "qor-base/hex.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace qor::hex {

namespace {
// GCC's generic vectors (SSE2 here): a block of a file transfer is 16 KiB
// each way through this file, on every transfer.
using V = unsigned char __attribute__((vector_size(16)));
using P = std::uint16_t __attribute__((vector_size(16)));
using B = unsigned char __attribute__((vector_size(8)));
static_assert(std::endian::native == std::endian::little);
}  // namespace

void codificar_em(std::span<const std::uint8_t> bytes, char* saida) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    B b;
    std::memcpy(&b, bytes.data() + i, 8);
    // One 16-bit lane per byte: high nibble in the low byte, so it is written first.
    auto p = __builtin_convertvector(b, P);
    auto nibbles = reinterpret_cast<V>((p >> 4) | ((p & 0xF) << 8));
    V letras = reinterpret_cast<V>(nibbles > 9) & ('a' - '0' - 10);
    V digitos = nibbles + '0' + letras;
    std::memcpy(saida + 2 * i, &digitos, 16);
  }
  for (; i < bytes.size(); ++i) {
    saida[2 * i] = kDigitos[bytes[i] >> 4];
    saida[2 * i + 1] = kDigitos[bytes[i] & 0xF];
  }
}

std::string codificar(std::span<const std::uint8_t> bytes) {
  std::string texto(bytes.size() * 2, '\0');
  codificar_em(bytes, texto.data());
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

bool decodificar_em(std::string_view texto, std::span<std::uint8_t> bytes) {
  if (texto.size() != 2 * bytes.size()) return false;
  const auto* entrada = reinterpret_cast<const unsigned char*>(texto.data());
  // Sixteen digits at a time; bad digits are judged once at the end, so the
  // loops stay free of branches.
  V ruins_v = {};
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    V c;
    std::memcpy(&c, entrada + 2 * i, 16);
    V digito = c - '0';
    V letra = (c | 0x20) - 'a';  // 'A'-'F' and 'a'-'f' become 0-5
    V eh_digito = reinterpret_cast<V>(digito < 10);
    V eh_letra = reinterpret_cast<V>(letra < 6);
    V valor = (digito & eh_digito) | ((letra + 10) & eh_letra);
    ruins_v |= ~(eh_digito | eh_letra);
    // Each pair as one 16-bit lane, first digit in the low byte.
    auto pares = reinterpret_cast<P>(valor);
    auto b = __builtin_convertvector(((pares & 0xF) << 4) | (pares >> 8), B);
    std::memcpy(bytes.data() + i, &b, 8);
  }
  std::uint64_t metades[2];
  std::memcpy(metades, &ruins_v, 16);
  // A non-digit has a bit above the low four.
  std::uint8_t ruins = (metades[0] | metades[1]) != 0 ? 0xFF : 0;
  for (; i < bytes.size(); ++i) {
    std::uint8_t alto = kValores[entrada[2 * i]];
    std::uint8_t baixo = kValores[entrada[2 * i + 1]];
    ruins |= alto | baixo;
    bytes[i] = static_cast<std::uint8_t>(alto << 4 | (baixo & 0xF));
  }
  return ruins <= 0xF;
}

std::expected<std::vector<std::uint8_t>, std::string> decodificar(std::string_view texto) {
  if (texto.size() % 2 != 0) return std::unexpected(std::string(kImpar));
  std::vector<std::uint8_t> bytes(texto.size() / 2);
  if (!decodificar_em(texto, bytes)) return std::unexpected(std::string(kNaoHex));
  return bytes;
}

}  // namespace qor::hex

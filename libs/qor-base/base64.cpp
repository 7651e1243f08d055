/*
 * Turns bytes into padded Base64 text and back. Encoding packs three bytes into a 24-bit number
 * and cuts it into four 6-bit digits; decoding reverses that through a 256-entry table built at
 * compile time from the same alphabet, so the two directions agree. Bad input comes back as an
 * error value.
 */
#include "qor-base/base64.hpp"

#include <array>

namespace qor::base64 {
namespace {
constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> tabela_reversa() {
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlfabeto[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kReversa = tabela_reversa();
}  // namespace

std::string codificar(std::span<const std::uint8_t> bytes) {
  std::string saida;
  saida.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    saida += kAlfabeto[v >> 18];
    saida += kAlfabeto[(v >> 12) & 63];
    saida += kAlfabeto[(v >> 6) & 63];
    saida += kAlfabeto[v & 63];
  }
  std::size_t resto = bytes.size() - i;
  if (resto > 0) {
    // One or two bytes remain, and the missing ones count as zero: the lone byte 0x66 gives v =
    // 0x660000, digits 25 and 32, so "Zg==".
    std::uint32_t v = bytes[i] << 16 | (resto == 2 ? bytes[i + 1] << 8 : 0);
    saida += kAlfabeto[v >> 18];
    saida += kAlfabeto[(v >> 12) & 63];
    saida += resto == 2 ? kAlfabeto[(v >> 6) & 63] : '=';
    saida += '=';
  }
  return saida;
}

std::expected<std::vector<std::uint8_t>, std::string> decodificar(std::string_view texto) {
  if (texto.size() % 4 != 0) return std::unexpected(std::string("base64 com comprimento inválido"));
  std::vector<std::uint8_t> saida;
  saida.reserve(texto.size() / 4 * 3);
  for (std::size_t i = 0; i < texto.size(); i += 4) {
    bool ultimo = i + 4 == texto.size();
    int pad = 0;
    if (ultimo && texto[i + 3] == '=') pad = texto[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (int j = 0; j < 4; ++j) {
      // An '=' that `pad` does not cover is looked up like a digit and yields -1, so "Z===" and
      // "Zg==Zg==" both fail here.
      int d = j >= 4 - pad ? 0 : kReversa[static_cast<unsigned char>(texto[i + j])];
      if (d < 0) return std::unexpected(std::string("caractere inválido em base64"));
      v = v << 6 | static_cast<std::uint32_t>(d);
    }
    // "Zh==" gives v = 0x661000, whose low 16 bits would be dropped without notice; refusing it
    // leaves one valid text per byte sequence.
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0))
      return std::unexpected(std::string("base64 com bits de sobra no fim"));
    saida.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) saida.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) saida.push_back(static_cast<std::uint8_t>(v));
  }
  return saida;
}

}  // namespace qor::base64

#include "qor-control/controle.hpp"

#include <cstring>

#include <fmt/format.h>

namespace qor::control {
namespace {

// A std::string may hold any bytes, and a text that is not UTF-8 would only
// fail on the peer's side; refuse it where it is made.
bool eh_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII 32 and then 8 bytes at a time: most of a message is keys, digits
    // and commas, and a file block is 32 KiB of hex digits.
    std::uint64_t oito[4];
    if (n - i >= 32 && (std::memcpy(oito, p + i, 32), ((oito[0] | oito[1] | oito[2] | oito[3]) & 0x8080808080808080u) == 0)) {
      i += 32;
      continue;
    }
    if (n - i >= 8 && (std::memcpy(oito, p + i, 8), (oito[0] & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    unsigned char c = p[i];
    std::size_t len;
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) min2 = 0xA0;
      if (c == 0xED) max2 = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) min2 = 0x90;
      if (c == 0xF4) max2 = 0x8F;
    } else {
      return false;
    }
    if (n - i < len || p[i + 1] < min2 || p[i + 1] > max2) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

}  // namespace

std::string ControlError::texto() const { return fmt::format("mensagem de controle inválida: {}", motivo); }

std::expected<std::string, ControlError> Controle::codificar() const {
  auto texto = json::escrever_texto(*this);
  if (!eh_utf8(texto)) return std::unexpected(ControlError{"ao serializar: texto que não é UTF-8 válido"});
  return texto;
}

std::expected<Controle, ControlError> Controle::decodificar(std::string_view quadro) {
  if (quadro.size() > kTetoDaMensagem)
    return std::unexpected(
        ControlError{fmt::format("mensagem grande demais: {} bytes (teto {})", quadro.size(), kTetoDaMensagem)});
  auto lido = json::ler_texto<Controle>(quadro);
  if (!lido) return std::unexpected(ControlError{fmt::format("ao desserializar: {}", lido.error().texto())});
  return std::move(*lido);
}

std::expected<Controle, ControlError> Controle::decodificar(std::span<const std::uint8_t> quadro) {
  return decodificar(std::string_view(reinterpret_cast<const char*>(quadro.data()), quadro.size()));
}

}  // namespace qor::control

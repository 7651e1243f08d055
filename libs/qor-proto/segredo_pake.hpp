#pragma once
// The 32 bytes a key exchange starts from (a password's derived secret, a
// machine's organisation secret, the no-password secret), and the 64-digit
// hexadecimal text in which such 32-byte secrets are stored and passed on the
// command line.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qor-base/segredo.hpp"

namespace qor::proto {

class SegredoPake {
 public:
  explicit SegredoPake(SegredoFixo<32> bytes) : bytes_(std::move(bytes)) {}
  explicit SegredoPake(std::span<const std::uint8_t, 32> bytes) : bytes_(bytes) {}

  std::span<const std::uint8_t, 32> bytes() const { return bytes_.bytes(); }
  SegredoPake clonar() const { return SegredoPake(bytes_.clonar()); }
  std::string depuracao() const { return "SegredoPake(<redigido>)"; }

 private:
  SegredoFixo<32> bytes_;
};

// 64 lower-case hexadecimal digits, first byte first.
SegredoTexto segredo_em_hex(std::span<const std::uint8_t, 32> segredo);
inline SegredoTexto segredo_em_hex(const SegredoPake& segredo) { return segredo_em_hex(segredo.bytes()); }

// Outer Unicode whitespace is ignored; what remains must be exactly 64
// hexadecimal digits of either case. Anything else is no secret at all, and
// the caller says what was missing.
std::optional<SegredoFixo<32>> segredo_de_hex(std::string_view texto);

}  // namespace qor::proto

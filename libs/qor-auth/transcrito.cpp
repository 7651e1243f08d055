/*
 * Serialises a handshake's context and both messages into one byte string, field by field in a
 * fixed order. Length prefixes keep the field boundaries unambiguous, so moving a byte from one
 * field to its neighbour changes the result.
 */
#include "qor-auth/transcrito.hpp"

#include <array>

#include "qor-base/unicode.hpp"

namespace qor::auth {

namespace {

void anexar_campo(std::vector<std::uint8_t>& t, std::span<const std::uint8_t> campo) {
  auto n = static_cast<std::uint32_t>(campo.size());
  for (int desloc = 24; desloc >= 0; desloc -= 8) t.push_back(static_cast<std::uint8_t>(n >> desloc));
  t.insert(t.end(), campo.begin(), campo.end());
}

template <std::size_t N>
void anexar_numero(std::vector<std::uint8_t>& t, std::uint64_t v) {
  // Fills from the end, so the lowest byte lands last: 123456789 with N = 4 gives 07 5B CD 15,
  // after the prefix 00 00 00 04.
  std::array<std::uint8_t, N> b{};
  for (std::size_t i = 0; i < N; ++i) b[N - 1 - i] = static_cast<std::uint8_t>(v >> (8 * i));
  anexar_campo(t, b);
}

void anexar_texto(std::vector<std::uint8_t>& t, std::string_view texto) {
  anexar_campo(t, {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()});
}

}  // namespace

std::vector<std::uint8_t> construir_transcrito(const ContextoHandshake& c, std::span<const std::uint8_t> do_viewer,
                                               std::span<const std::uint8_t> do_host) {
  static constexpr std::array<std::uint8_t, 2> kVersao = {0x00, 0x01};
  std::vector<std::uint8_t> t;
  // Eight prefixes take 32 bytes and the fixed fields 18, so 64 covers those 50.
  t.reserve(64 + do_viewer.size() + do_host.size() + c.fp_viewer.size() + c.fp_host.size());
  anexar_campo(t, kVersao);
  anexar_numero<8>(t, c.sessao);
  anexar_numero<4>(t, c.viewer.valor());
  anexar_numero<4>(t, c.host.valor());
  anexar_campo(t, do_viewer);
  anexar_campo(t, do_host);
  // Fingerprints are lowered so that a difference in letter case between the sides cannot change
  // the bytes.
  anexar_texto(t, unicode::minusculas(c.fp_viewer));
  anexar_texto(t, unicode::minusculas(c.fp_host));
  return t;
}

}  // namespace qor::auth

#include "qor-proto/segredo_pake.hpp"

#include "qor-base/unicode.hpp"

namespace qor::proto {

namespace {
int valor_do_digito(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

SegredoTexto segredo_em_hex(std::span<const std::uint8_t, 32> segredo) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string texto(64, '\0');
  for (std::size_t i = 0; i < 32; ++i) {
    texto[2 * i] = kDigitos[segredo[i] >> 4];
    texto[2 * i + 1] = kDigitos[segredo[i] & 0xF];
  }
  return SegredoTexto(std::move(texto));
}

std::optional<SegredoFixo<32>> segredo_de_hex(std::string_view texto) {
  // The trimmed copy holds the secret too, so it is zeroed like one.
  SegredoTexto aparado(unicode::aparar(texto));
  const std::string& t = aparado.texto();
  if (t.size() != 64) return std::nullopt;
  SegredoFixo<32> segredo;
  auto bytes = segredo.bytes_mut();
  for (std::size_t i = 0; i < 32; ++i) {
    int alto = valor_do_digito(t[2 * i]);
    int baixo = valor_do_digito(t[2 * i + 1]);
    if (alto < 0 || baixo < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(alto << 4 | baixo);
  }
  return segredo;
}

}  // namespace qor::proto

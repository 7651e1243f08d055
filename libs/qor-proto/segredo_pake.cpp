#include "qor-proto/segredo_pake.hpp"

#include "qor-base/hex.hpp"
#include "qor-base/unicode.hpp"

namespace qor::proto {

SegredoTexto segredo_em_hex(std::span<const std::uint8_t, 32> segredo) {
  std::string texto(64, '\0');
  hex::codificar_em(segredo, texto.data());
  return SegredoTexto(std::move(texto));
}

std::optional<SegredoFixo<32>> segredo_de_hex(std::string_view texto) {
  // The trimmed copy holds the secret too, so it is zeroed like one.
  SegredoTexto aparado(unicode::aparar(texto));
  const std::string& t = aparado.texto();
  if (t.size() != 64) return std::nullopt;
  SegredoFixo<32> segredo;
  if (!hex::decodificar_em(t, segredo.bytes_mut())) return std::nullopt;
  return segredo;
}

}  // namespace qor::proto

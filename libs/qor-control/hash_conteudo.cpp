#include "qor-control/hash_conteudo.hpp"

#include <algorithm>

#include "qor-base/hex.hpp"
#include "qor-proto/depuracao.hpp"

namespace qor::control {

std::string HashConteudo::hex() const { return hex::codificar(bytes); }

std::string HashConteudo::depuracao() const {
  return "HashConteudo(" + proto::depuracao(std::vector<std::uint8_t>(bytes.begin(), bytes.end())) + ")";
}

}  // namespace qor::control

qor::json::Resultado<qor::control::HashConteudo> qor::json::Texto<qor::control::HashConteudo>::ler(Leitor& l) {
  auto texto = QOR_TRY(json::ler_string(l));
  auto bytes = hex::decodificar(texto);
  if (!bytes) return std::unexpected(l.erro(TipoDeErro::Proprio, std::move(bytes).error()));
  control::HashConteudo h;
  if (bytes->size() != h.bytes.size())
    return std::unexpected(l.erro(TipoDeErro::Proprio, "hash deve ter 32 bytes (SHA-256)"));
  std::copy(bytes->begin(), bytes->end(), h.bytes.begin());
  return h;
}

#include "qor-proto/peer_id.hpp"

#include <sodium.h>

#include <fmt/format.h>

#include "qor-base/texto.hpp"

namespace qor::proto {

std::string IdError::texto() const {
  if (tipo == Tipo::Digitos) return fmt::format("ID de peer deve ter 9 dígitos, recebido {}", entre_aspas(texto_recebido));
  return fmt::format("ID de peer fora da faixa válida: {}", numero);
}

std::expected<PeerId, IdError> PeerId::novo(std::uint32_t valor) {
  if (valor < kMinimo || valor > kMaximo) return std::unexpected(IdError{IdError::Tipo::ForaDaFaixa, {}, valor});
  return PeerId(valor);
}

std::expected<PeerId, IdError> PeerId::from_str(std::string_view texto) {
  std::uint32_t valor = 0;
  int digitos = 0;
  for (char c : texto) {
    if (c == ' ' || c == '-') continue;
    if (c < '0' || c > '9' || ++digitos > 9)
      return std::unexpected(IdError{IdError::Tipo::Digitos, std::string(texto), 0});
    valor = valor * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (digitos != 9) return std::unexpected(IdError{IdError::Tipo::Digitos, std::string(texto), 0});
  return novo(valor);
}

PeerId PeerId::aleatorio() {
  // libsodium draws from the system's secure source, uniformly over the bound.
  if (sodium_init() < 0) std::abort();
  return PeerId(kMinimo + randombytes_uniform(kMaximo - kMinimo + 1));
}

std::string PeerId::para_texto() const { return fmt::format("{}", valor_); }

std::string PeerId::formatado() const {
  auto t = para_texto();
  return fmt::format("{} {} {}", t.substr(0, 3), t.substr(3, 3), t.substr(6, 3));
}

std::string PeerId::depuracao() const { return fmt::format("PeerId({})", valor_); }

}  // namespace qor::proto

qor::json::Resultado<qor::proto::PeerId> qor::json::Texto<qor::proto::PeerId>::ler(Leitor& l) {
  auto texto = QOR_TRY(json::ler_string(l));
  auto id = proto::PeerId::from_str(texto);
  if (!id) return std::unexpected(l.erro(TipoDeErro::Proprio, id.error().texto()));
  return *id;
}

#include "qor-control/mensagem.hpp"

#include "qor-base/hex.hpp"
#include "qor-proto/depuracao.hpp"

namespace qor::control {

std::string TransferId::depuracao() const { return fmt::format("TransferId({})", valor); }

std::string DadosHex::depuracao() const { return proto::depuracao(bytes); }

}  // namespace qor::control

qor::json::Resultado<qor::control::DadosHex> qor::json::Texto<qor::control::DadosHex>::ler(Leitor& l) {
  // Read in place: a file block is 32 KiB of digits, copied once into bytes.
  if (l.espiar() != '"') return std::unexpected(l.tipo_invalido("a string"));
  std::string escapado;
  auto texto = QOR_TRY(l.ler_string(escapado));
  auto bytes = hex::decodificar(texto);
  if (!bytes) return std::unexpected(l.erro(TipoDeErro::Proprio, std::move(bytes).error()));
  return qor::control::DadosHex{std::move(*bytes)};
}

void qor::json::Texto<qor::control::DadosHex>::escrever(Escritor& e, const qor::control::DadosHex& d) {
  e.texto(hex::codificar(d.bytes));
}

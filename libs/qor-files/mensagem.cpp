/*
 * Reads the id out of whichever message is held and forwards diagnostic forms to qor-proto.
 */
#include "qor-files/mensagem.hpp"

#include "qor-proto/depuracao.hpp"

namespace qor::files {

TransferId id_de(const Mensagem& m) {
  // Compiles only while each alternative has an `id`.
  return std::visit([](const auto& v) { return v.id; }, m.v);
}

std::string depuracao(const Mensagem& m) { return proto::depuracao(m); }
std::string depuracao(const MotivoRecusa& m) { return proto::depuracao(m); }
std::string depuracao(const MarcaClipboard& m) { return proto::depuracao(m); }

}  // namespace qor::files

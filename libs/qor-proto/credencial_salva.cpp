#include "qor-proto/credencial_salva.hpp"

#include "qor-proto/escrita_secreta.hpp"

namespace qor::proto {

CredencialSalva CredencialSalva::de(PeerId id, const SegredoPake& segredo, OrigemDaCredencial origem) {
  auto hex = segredo_em_hex(segredo);
  return {id.valor(), TextoSecreto(hex.texto()), origem};
}

std::optional<SegredoPake> CredencialSalva::segredo() const {
  auto bytes = segredo_de_hex(segredo_hex.texto());
  if (!bytes) return std::nullopt;
  return SegredoPake(std::move(*bytes));
}

SegredoTexto escrever_credencial(const CredencialSalva& c) {
  return escrever_em_segredo(c, c.segredo_hex.texto().size());
}

json::Resultado<CredencialSalva> ler_credencial(std::string_view texto) {
  return json::ler_texto<CredencialSalva>(texto);
}

}  // namespace qor::proto

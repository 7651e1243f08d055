#include "qor-proto/implantacao.hpp"

#include "qor-base/unicode.hpp"
#include "qor-proto/escrita_secreta.hpp"

namespace qor::proto {

SegredoTexto escrever_implantacao(const Implantacao& i) {
  return escrever_em_segredo(i, i.token.texto().size() + i.segredo_org_hex.texto().size());
}

json::Resultado<std::optional<Implantacao>> ler_implantacao(std::string_view texto) {
  TextoSecreto aparado(unicode::aparar(texto));
  if (aparado.empty()) return std::nullopt;
  const std::string_view t = aparado.texto();
  if (t.find_first_of("{[") != 0) return Implantacao{std::move(aparado), TextoSecreto()};
  auto lido = QOR_TRY(json::ler_texto<Implantacao>(texto));
  if (TextoSecreto(unicode::aparar(lido.token.texto())).empty()) return std::nullopt;
  return lido;
}

}  // namespace qor::proto

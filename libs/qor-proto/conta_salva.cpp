#include "qor-proto/conta_salva.hpp"

#include "qor-proto/escrita_secreta.hpp"

namespace qor::proto {

SegredoTexto escrever_conta(const ContaSalva& c) {
  return escrever_em_segredo(c, c.token.texto().size() + c.nome.size() + c.organizacao.size());
}

json::Resultado<ContaSalva> ler_conta(std::string_view texto) { return json::ler_texto<ContaSalva>(texto); }

}  // namespace qor::proto

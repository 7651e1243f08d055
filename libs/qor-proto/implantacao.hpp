#pragma once
// The deployment record the deployment command leaves, telling the machine
// to enrol in an organisation: {"token":"...","segredo_org_hex":""}, compact,
// both keys written. An older plain form holds only the token, as text.
#include <optional>
#include <string_view>

#include "qor-base/segredo.hpp"
#include "qor-json/tipos.hpp"
#include "qor-proto/texto_secreto.hpp"

namespace qor::proto {

struct Implantacao {
  TextoSecreto token;            // the enrolment token
  TextoSecreto segredo_org_hex;  // 64 hex digits, or empty without an organisation secret

  friend bool operator==(const Implantacao&, const Implantacao&) = default;
};

SegredoTexto escrever_implantacao(const Implantacao& i);

// Text that starts with "{" or "[" (after white space) must be the JSON
// record: a truncated or malformed one is an error, never taken for a token,
// since it may hold the organisation secret. Any other text is the plain
// form: the whole text, trimmed, is the token. Nothing when the token is
// empty once trimmed: there is no deployment.
json::Resultado<std::optional<Implantacao>> ler_implantacao(std::string_view texto);

}  // namespace qor::proto

template <>
struct qor::json::Registro<qor::proto::Implantacao> {
  using T = qor::proto::Implantacao;
  static constexpr std::string_view nome = "Implantacao";
  static constexpr auto campos = std::tuple{
      campo("token", &T::token),
      campo("segredo_org_hex", &T::segredo_org_hex, kPadraoNoArray, [] { return qor::proto::TextoSecreto(); })};
};

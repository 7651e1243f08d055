#pragma once
// The organisation account signed in on this machine, as the server's login
// answer gave it (the same four values as login_ok). Stored compact, every
// key written.
#include <string>
#include <string_view>

#include "qor-base/segredo.hpp"
#include "qor-json/tipos.hpp"
#include "qor-proto/texto_secreto.hpp"

namespace qor::proto {

struct ContaSalva {
  TextoSecreto token;  // the login token
  std::string nome;
  std::string organizacao;
  bool gestor = false;  // shown as "gestor", else "técnico"

  friend bool operator==(const ContaSalva&, const ContaSalva&) = default;
};

SegredoTexto escrever_conta(const ContaSalva& c);
json::Resultado<ContaSalva> ler_conta(std::string_view texto);

}  // namespace qor::proto

template <>
struct qor::json::Registro<qor::proto::ContaSalva> {
  using T = qor::proto::ContaSalva;
  static constexpr std::string_view nome = "ContaSalva";
  static constexpr auto campos =
      std::tuple{campo("token", &T::token), campo("nome", &T::nome), campo("organizacao", &T::organizacao),
                 campo("gestor", &T::gestor, kPadraoNoArray, [] { return false; })};
};

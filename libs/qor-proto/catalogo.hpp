#pragma once
// The saved contacts (the favourites), in the order kept. Written in the
// indented form, two spaces a level and no line feed at the end:
//   {
//     "contatos": []
//   }
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor-json/tipos.hpp"
#include "qor-proto/peer_id.hpp"

namespace qor::proto {

struct Contato {
  PeerId id;
  std::string rotulo;
  std::optional<std::uint64_t> ultimo_acesso;  // seconds since 1970 UTC; absent when never
  std::string nota;
  friend bool operator==(const Contato&, const Contato&) = default;
};

struct Catalogo {
  std::vector<Contato> contatos;
  friend bool operator==(const Catalogo&, const Catalogo&) = default;
};

std::string escrever_catalogo(const Catalogo& c);
// A contact whose ID is not a machine ID fails the whole read.
json::Resultado<Catalogo> ler_catalogo(std::string_view texto);

}  // namespace qor::proto

template <>
struct qor::json::Registro<qor::proto::Contato> {
  using T = qor::proto::Contato;
  static constexpr std::string_view nome = "Contato";
  static constexpr unsigned kPodeFaltar = kPadrao | kPadraoNoArray;
  static constexpr auto campos =
      std::tuple{campo("id", &T::id), campo("rotulo", &T::rotulo, kPodeFaltar),
                 campo("ultimo_acesso", &T::ultimo_acesso, kPodeFaltar), campo("nota", &T::nota, kPodeFaltar)};
};

template <>
struct qor::json::Registro<qor::proto::Catalogo> {
  using T = qor::proto::Catalogo;
  static constexpr std::string_view nome = "Catalogo";
  static constexpr auto campos = std::tuple{campo("contatos", &T::contatos, kPadrao | kPadraoNoArray)};
};

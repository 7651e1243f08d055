#pragma once
// One entry of a listing of the host's files.
#include <cstdint>
#include <string>

#include "qor-json/tipos.hpp"

namespace qor::control {

struct EntradaFs {
  std::string nome;  // the last path component only
  bool eh_diretorio = false;
  std::uint64_t tamanho = 0;  // 0 for a directory

  friend bool operator==(const EntradaFs&, const EntradaFs&) = default;
};

}  // namespace qor::control

template <>
struct qor::json::Registro<qor::control::EntradaFs> {
  using T = qor::control::EntradaFs;
  static constexpr std::string_view nome = "EntradaFs";
  static constexpr auto campos =
      std::tuple{campo("nome", &T::nome), campo("eh_diretorio", &T::eh_diretorio), campo("tamanho", &T::tamanho)};
};

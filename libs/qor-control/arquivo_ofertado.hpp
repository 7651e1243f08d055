#pragma once
// One file of a copy the viewer offers to the host's clipboard: only its name
// and size travel until a program on the host reads it.
#include <cstdint>
#include <string>

#include "qor-json/tipos.hpp"

namespace qor::control {

struct ArquivoOfertado {
  std::string nome;  // as the peer sent it; whoever makes a file of it checks it
  std::uint64_t tamanho = 0;

  friend bool operator==(const ArquivoOfertado&, const ArquivoOfertado&) = default;
};

}  // namespace qor::control

template <>
struct qor::json::Registro<qor::control::ArquivoOfertado> {
  using T = qor::control::ArquivoOfertado;
  static constexpr std::string_view nome = "ArquivoOfertado";
  static constexpr auto campos = std::tuple{campo("nome", &T::nome), campo("tamanho", &T::tamanho)};
};

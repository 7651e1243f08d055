#pragma once
// Ties an offered file to the group of files the viewer's user copied
// together, so the host can tell when it holds the whole group.
#include <cstdint>

#include "qor-json/tipos.hpp"

namespace qor::control {

struct MarcaClipboard {
  std::uint64_t grupo = 0;
  std::uint32_t total = 0;   // files in the group; a larger count is sent as 4294967295
  std::uint32_t indice = 0;  // the file's position in the group, from 0

  friend bool operator==(const MarcaClipboard&, const MarcaClipboard&) = default;
};

}  // namespace qor::control

// "indice" may be left out (object or array) and is then 0; null is refused.
template <>
struct qor::json::Registro<qor::control::MarcaClipboard> {
  using T = qor::control::MarcaClipboard;
  static constexpr std::string_view nome = "MarcaClipboard";
  static constexpr auto campos =
      std::tuple{campo("grupo", &T::grupo), campo("total", &T::total),
                 campo("indice", &T::indice, kPadraoNoArray, [] { return std::uint32_t{0}; })};
};

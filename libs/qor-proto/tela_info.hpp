#pragma once
// One of the host's screens, as the host session lists them to the viewer and
// the privileged helper lists them to the host session.
#include <cstdint>
#include <string>

#include "qor-json/tipos.hpp"

namespace qor::proto {

struct TelaInfo {
  std::uint32_t id = 0;  // the host's number for the screen; choosing it names it back
  std::string nome;
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
  bool primary = false;

  friend bool operator==(const TelaInfo&, const TelaInfo&) = default;
};

}  // namespace qor::proto

template <>
struct qor::json::Registro<qor::proto::TelaInfo> {
  using T = qor::proto::TelaInfo;
  static constexpr std::string_view nome = "TelaInfo";
  static constexpr auto campos = std::tuple{campo("id", &T::id), campo("nome", &T::nome), campo("largura", &T::largura),
                                            campo("altura", &T::altura), campo("primary", &T::primary)};
};

#pragma once
// Who wrote one message of a chat history: "Eu" (this machine) or "Outro"
// (the other side). Each history line is {"epoch":...,"autor":"Eu","texto":...}.
#include <array>
#include <cstdint>
#include <string_view>

#include "qor-json/tipos.hpp"

namespace qor::proto {

enum class Autor : std::uint8_t { Eu, Outro };

}  // namespace qor::proto

// Also read from {"Eu":null}; the names are exact, case included.
template <>
struct qor::json::Nomes<qor::proto::Autor> {
  static constexpr std::array<std::string_view, 2> nomes = {"Eu", "Outro"};
};

#pragma once
// Why the receiver of an offered file refused it. Travels as an object of its
// own, tagged "motivo", inside the refusal's field of the same name:
// "motivo":{"motivo":"grande_demais","limite":1048576}.
#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "qor-json/tipos.hpp"

namespace qor::control {

struct MotivoRecusa {
  // The partial file that would receive the content could not be created.
  struct Rejeitada {
    friend bool operator==(const Rejeitada&, const Rejeitada&) = default;
  };
  struct NomeInvalido {
    std::string detalhe;  // why the name breaks the receiver's rules
    friend bool operator==(const NomeInvalido&, const NomeInvalido&) = default;
  };
  // The size exceeds the receiver's limit for one file or what remains of its
  // quota for the session (0 when nothing remains).
  struct GrandeDemais {
    std::uint64_t limite = 0;
    friend bool operator==(const GrandeDemais&, const GrandeDemais&) = default;
  };
  struct JaExiste {
    friend bool operator==(const JaExiste&, const JaExiste&) = default;
  };
  // Already receiving another file.
  struct Ocupado {
    friend bool operator==(const Ocupado&, const Ocupado&) = default;
  };

  std::variant<Rejeitada, NomeInvalido, GrandeDemais, JaExiste, Ocupado> v;

  friend bool operator==(const MotivoRecusa&, const MotivoRecusa&) = default;
};

}  // namespace qor::control

template <>
struct qor::json::Etiquetado<qor::control::MotivoRecusa> {
  static constexpr std::string_view nome = "MotivoRecusa";
  static constexpr std::string_view chave = "motivo";
  static constexpr std::array<std::string_view, 5> nomes = {"rejeitada", "nome_invalido", "grande_demais",
                                                            "ja_existe", "ocupado"};
};

template <>
struct qor::json::Registro<qor::control::MotivoRecusa::NomeInvalido> {
  using T = qor::control::MotivoRecusa::NomeInvalido;
  static constexpr std::string_view nome = "NomeInvalido";
  static constexpr auto campos = std::tuple{campo("detalhe", &T::detalhe)};
};

template <>
struct qor::json::Registro<qor::control::MotivoRecusa::GrandeDemais> {
  using T = qor::control::MotivoRecusa::GrandeDemais;
  static constexpr std::string_view nome = "GrandeDemais";
  static constexpr auto campos = std::tuple{campo("limite", &T::limite)};
};

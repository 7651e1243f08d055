#pragma once
// The error of every input operation: opening the injection back end,
// injecting, mapping positions.
#include <concepts>
#include <string>
#include <variant>

#include "qor-proto/key.hpp"

namespace qor::input {

namespace erro {
struct SemBackend {};
struct ServidorGrafico { std::string texto; };
struct Extensao { std::string texto; };
struct TeclaNaoMapeada { proto::Key tecla; };
struct DimensaoInvalida { std::string texto; };
struct FalhaNaInjecao { std::string texto; };
struct Outro { std::string texto; };
}  // namespace erro

class ErroEntrada {
 public:
  using Variante = std::variant<erro::SemBackend, erro::ServidorGrafico, erro::Extensao, erro::TeclaNaoMapeada,
                                erro::DimensaoInvalida, erro::FalhaNaInjecao, erro::Outro>;

  template <class V>
    requires std::constructible_from<Variante, V>
  ErroEntrada(V v) : v_(std::move(v)) {}

  const Variante& variante() const { return v_; }
  template <class V>
  bool eh() const {
    return std::holds_alternative<V>(v_);
  }
  // A text key is not named here (see `nome_para_log`), as the text may
  // reach a log.
  std::string texto() const;

  friend bool operator==(const ErroEntrada& a, const ErroEntrada& b) { return a.texto() == b.texto() && a.v_.index() == b.v_.index(); }

 private:
  Variante v_;
};

}  // namespace qor::input

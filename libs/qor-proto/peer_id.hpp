#pragma once
// A machine's ID: a nine-digit number, 100000000 to 999999999, never held out
// of that range. People may type it with spaces and hyphens; it is shown in
// three groups ("123 456 789"); on the wire it is the string of its digits.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "qor-json/tipos.hpp"

namespace qor::proto {

struct IdError {
  enum class Tipo { Digitos, ForaDaFaixa } tipo;
  std::string texto_recebido;  // Digitos: the text as it was passed
  std::uint32_t numero = 0;    // ForaDaFaixa
  std::string texto() const;
};

class PeerId {
 public:
  static constexpr std::uint32_t kMinimo = 100000000;
  static constexpr std::uint32_t kMaximo = 999999999;

  // The smallest valid ID, so a default-built record still holds a valid one.
  constexpr PeerId() = default;

  static std::expected<PeerId, IdError> novo(std::uint32_t valor);
  // Anything a person typed or a file or message holds: spaces and hyphens
  // are dropped, then exactly nine ASCII digits must remain.
  static std::expected<PeerId, IdError> from_str(std::string_view texto);
  static PeerId aleatorio();

  std::uint32_t valor() const { return valor_; }
  std::string para_texto() const;  // "123456789"
  std::string formatado() const;   // "123 456 789"
  std::string depuracao() const;   // "PeerId(123456789)"

  friend auto operator<=>(const PeerId&, const PeerId&) = default;

 private:
  explicit constexpr PeerId(std::uint32_t v) : valor_(v) {}
  std::uint32_t valor_ = kMinimo;
};

}  // namespace qor::proto

template <>
struct qor::json::Texto<qor::proto::PeerId> {
  static Resultado<qor::proto::PeerId> ler(Leitor& l);
  static void escrever(Escritor& e, const qor::proto::PeerId& id) { e.texto(id.para_texto()); }
};

template <>
struct std::hash<qor::proto::PeerId> {
  std::size_t operator()(const qor::proto::PeerId& id) const noexcept { return id.valor(); }
};

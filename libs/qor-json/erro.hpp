#pragma once
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace qor::json {

enum class TipoDeErro {
  Sintaxe,               // malformed JSON
  Sobra,                 // trailing characters
  Profundidade,          // nesting too deep
  TipoInvalido,          // a JSON kind the field cannot take
  ValorInvalido,         // out of range, bad variant index
  Comprimento,           // wrong number of array elements
  CampoFaltando,
  CampoRepetido,
  VarianteDesconhecida,
  Proprio,               // a type's own parser refused the text
};

struct Posicao {
  std::size_t linha;
  std::size_t coluna;
};

// One reading error: its kind, the message ("missing field `t`") and, where
// the reader still knew where it stood, the line and column.
struct Erro {
  TipoDeErro tipo;
  std::string mensagem;
  std::optional<Posicao> posicao;

  // The message, then " at line L column C" when there is a position.
  std::string texto() const;
};

template <class T>
using Resultado = std::expected<T, Erro>;

}  // namespace qor::json

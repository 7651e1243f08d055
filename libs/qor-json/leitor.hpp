#pragma once
// The strict pull reader under every typed JSON reader. It walks one input
// from start to end, one token at a time, and reports errors with the texts
// and positions our peers expect ("expected `,` or `}` at line 1 column 9").
//
// A reader over "held" text (the raw value of a member collected while an
// enumeration looked for its tag) reports no positions, and lets a tag name
// its variant by index.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qor-json/erro.hpp"
#include "qor-json/numero.hpp"

namespace qor::json {

inline constexpr int kProfundidadeMaxima = 127;

class Leitor {
 public:
  explicit Leitor(std::string_view entrada, bool retido = false) : entrada_(entrada), retido_(retido) {}

  bool retido() const { return retido_; }
  std::size_t posicao() const { return pos_; }
  std::string_view entrada() const { return entrada_; }

  // Skips whitespace; the next byte, or -1 at the end of the input.
  int espiar();
  void avancar() { ++pos_; }

  // An error at the current position (none for held text).
  Erro erro(TipoDeErro tipo, std::string mensagem) const { return erro_em(tipo, std::move(mensagem), pos_); }
  Erro erro_em(TipoDeErro tipo, std::string mensagem, std::size_t pos) const;
  // A syntax error at the byte just looked at (its own column).
  Erro erro_no_byte(std::string_view mensagem) const { return erro_em(TipoDeErro::Sintaxe, std::string(mensagem), pos_ + 1); }

  // Scalars. Each expects the cursor (after whitespace) at its first byte.
  Resultado<bool> ler_literal_bool();
  Resultado<void> ler_nulo();
  Resultado<Numero> ler_numero();
  // The decoded text: a view into the input when it holds no escape, else into
  // `buffer`.
  Resultado<std::string_view> ler_string(std::string& buffer);

  // A short path for byte arrays: a plain integer 0..255 at the cursor is
  // consumed into `saida`; anything else is left for the general reader.
  bool tentar_u8(std::uint8_t& saida);
  // As many of those as follow one another with only commas between them
  // ("12,0,255"), stopping before the first that is not; false when none.
  bool ler_bytes_simples(std::vector<std::uint8_t>& saida);

  // Containers. `entrar` consumes '[' or '{' and counts the nesting.
  Resultado<void> entrar();
  // After '{': true when a member follows, false when '}' closed the object.
  Resultado<bool> primeiro_membro();
  // After a member's value: true on ',' (another member follows), false on '}'.
  Resultado<bool> proximo_membro();
  // Reads "key": and leaves the cursor at the value.
  Resultado<std::string_view> ler_chave(std::string& buffer);
  Resultado<bool> primeiro_elemento();
  Resultado<bool> proximo_elemento();

  // Passes over one well-formed value and gives its raw text. With
  // `com_limite` the nesting limit holds inside it too.
  Resultado<std::string_view> pular(bool com_limite);

  // "invalid type: {found}, expected {esperado}", describing the value at the
  // cursor (a scalar is consumed to describe it, as the position requires).
  Erro tipo_invalido(std::string_view esperado);
  Erro valor_invalido(const Numero& n, std::string_view esperado) const;

  // Only whitespace may follow the value.
  Resultado<void> terminar();

 private:
  Resultado<void> ler_ident(std::string_view resto);
  Resultado<std::uint32_t> ler_hex4();
  bool pular_inteiro_simples();
  void pular_mais_inteiros_simples();

  std::string_view entrada_;
  std::size_t pos_ = 0;
  int profundidade_ = 0;
  bool retido_;
};

// "string \"abc\"", "sequence", ... as reading errors describe found values.
std::string descrever_string(std::string_view s);

}  // namespace qor::json

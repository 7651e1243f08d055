#pragma once
// Where a record's or a tagged value's members come from: straight from the
// reader (an object being read now), or held (members collected earlier while
// an enclosing tagged value looked for its tag). Typed readers are written
// once against these two classes and serve both.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor-json/leitor.hpp"

namespace qor::json {

struct MembroRetido {
  std::string chave;
  std::string_view bruto;  // the member's value as JSON text
};

class Membros {
 public:
  // The reader has just entered '{'.
  static Membros do_leitor(Leitor& leitor) { return Membros(&leitor, {}); }
  static Membros retidos(std::span<const MembroRetido> membros) { return Membros(nullptr, membros); }

  bool retido() const { return leitor_ == nullptr; }
  // Moves to the next member; false once the object is done.
  Resultado<bool> proximo();
  std::string_view chave() const { return chave_; }
  // The reader at the current member's value: read exactly one value from it.
  Leitor& valor();
  // The current value's raw text, checked for syntax and nesting.
  Resultado<std::string_view> reter();
  // Passes over the current value (unchecked nesting when streaming).
  Resultado<void> pular();
  // An error about the object as a whole, where the reader stands.
  Erro erro(TipoDeErro tipo, std::string mensagem) const;
  // An error about the current key, just after it.
  Erro erro_na_chave(TipoDeErro tipo, std::string mensagem) const;

 private:
  Membros(Leitor* leitor, std::span<const MembroRetido> retidos) : leitor_(leitor), retidos_(retidos) {}

  Leitor* leitor_;
  std::span<const MembroRetido> retidos_;
  std::size_t indice_ = 0;
  bool comecou_ = false;
  std::size_t pos_apos_chave_ = 0;
  std::string buffer_;
  std::string_view chave_;
  std::optional<Leitor> sub_;
};

class Elementos {
 public:
  // The reader has just entered '['.
  static Elementos do_leitor(Leitor& leitor) { return Elementos(&leitor, {}); }
  static Elementos retidos(std::span<const std::string_view> elementos) { return Elementos(nullptr, elementos); }

  bool retido() const { return leitor_ == nullptr; }
  Resultado<bool> proximo();
  Leitor& valor();
  Resultado<std::string_view> reter();
  // Passes over the current element and the rest of the array, counting them.
  Resultado<std::size_t> contar_resto();
  Erro erro(TipoDeErro tipo, std::string mensagem) const;

 private:
  Elementos(Leitor* leitor, std::span<const std::string_view> retidos) : leitor_(leitor), retidos_(retidos) {}

  Leitor* leitor_;
  std::span<const std::string_view> retidos_;
  std::size_t indice_ = 0;
  bool comecou_ = false;
  std::optional<Leitor> sub_;
};

}  // namespace qor::json

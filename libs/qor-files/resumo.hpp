#pragma once
// A running SHA-256 over a content fed in order, block by block.
#include <cstdint>
#include <memory>
#include <span>

#include "qor-control/hash_conteudo.hpp"

namespace qor::files {

class Resumo {
 public:
  Resumo();
  Resumo(Resumo&&) noexcept;
  Resumo& operator=(Resumo&&) noexcept;
  ~Resumo();

  void atualizar(std::span<const std::uint8_t> bytes);
  // The hash of everything fed so far; the running state starts over.
  control::HashConteudo finalizar();

 private:
  struct Contexto;
  std::unique_ptr<Contexto> ctx_;
};

}  // namespace qor::files

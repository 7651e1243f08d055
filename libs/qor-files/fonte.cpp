/*
 * Reads a file source one block at a time, with the size recorded at construction deciding how
 * long each block is.
 */
#include "qor-files/fonte.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qor::files {

std::string FonteArquivo::depuracao() const {
  return fmt::format("FonteArquivo {{ arquivo: Descritor({}), tamanho: {} }}", arquivo_.fd(), tamanho_);
}

std::expected<std::vector<std::uint8_t>, ErroDeES> FonteArquivo::ler_bloco(std::uint64_t indice) {
  // From 2^50 on, indice × 16384 no longer fits in 64 bits.
  if (indice >= (std::uint64_t{1} << 50)) return std::vector<std::uint8_t>{};
  std::uint64_t inicio = indice * kTamanhoDoBloco;
  if (inicio >= tamanho_) return std::vector<std::uint8_t>{};
  // The last block is cut to what remains: of 20000 bytes, block 1 starts at 16384 and has 3616.
  std::vector<std::uint8_t> bloco(static_cast<std::size_t>(std::min<std::uint64_t>(kTamanhoDoBloco, tamanho_ - inicio)));
  auto lido = ler_exato(arquivo_.fd(), inicio, bloco);
  if (!lido) return std::unexpected(std::move(lido).error());
  return bloco;
}

}  // namespace qor::files

#pragma once
// Where a sender's content comes from: read block by block, on demand, never
// held whole in memory.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "qor-files/descritor.hpp"
#include "qor-files/erro.hpp"

namespace qor::files {

class FonteConteudo {
 public:
  virtual ~FonteConteudo() = default;
  virtual std::string depuracao() const = 0;
  virtual std::uint64_t tamanho() const = 0;
  // Block n holds the bytes from n × kTamanhoDoBloco up to the next block or
  // the end; a block that starts at or past the end is empty.
  virtual std::expected<std::vector<std::uint8_t>, ErroDeES> ler_bloco(std::uint64_t indice) = 0;
};

// A file opened for reading, with the size it had when the sender was made:
// a file that grows is sent at that size, one that shrinks fails its read.
class FonteArquivo final : public FonteConteudo {
 public:
  FonteArquivo(Descritor arquivo, std::uint64_t tamanho) : arquivo_(std::move(arquivo)), tamanho_(tamanho) {}

  std::string depuracao() const override;  // FonteArquivo { arquivo: Descritor(5), tamanho: 10 }
  std::uint64_t tamanho() const override { return tamanho_; }
  std::expected<std::vector<std::uint8_t>, ErroDeES> ler_bloco(std::uint64_t indice) override;

 private:
  Descritor arquivo_;
  std::uint64_t tamanho_;
};

}  // namespace qor::files

#pragma once
// The read position of one stream over one virtual file. `ler` blocks the
// calling thread (the clipboard thread) until bytes past the position are on
// disk, the file is complete, the content has failed, or `espera` passes
// without any change of state. The file is opened once, at the first read
// that finds bytes, and read through the same handle to its end, also after
// the receiver renames the partial file to its final name.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "qor-host/clipboard_virtual/conteudo_virtual.hpp"

namespace qor::host {

inline constexpr std::chrono::seconds kEsperaDoLeitor{30};
inline constexpr const char* kOutroLadoParou = "o outro lado parou de mandar o arquivo";

struct ErroDeLeitura {
  enum class Tipo { Outro, TempoEsgotado, Sistema };
  Tipo tipo = Tipo::Outro;
  std::string mensagem;
  int codigo = 0;  // errno for Sistema
  std::string texto() const { return mensagem; }
  friend bool operator==(const ErroDeLeitura&, const ErroDeLeitura&) = default;
};

class LeitorVirtual {
 public:
  static LeitorVirtual novo(std::shared_ptr<ConteudoVirtual> conteudo,
                            std::chrono::milliseconds espera = kEsperaDoLeitor) {
    return LeitorVirtual(std::move(conteudo), espera);
  }
  // Bytes read into `buffer`; 0 is the end of the file.
  std::expected<std::size_t, ErroDeLeitura> ler(std::byte* buffer, std::size_t len);
  std::uint64_t posicao() const { return posicao_; }
  bool tem_arquivo() const { return arquivo_ >= 0; }

  LeitorVirtual(LeitorVirtual&& outro) noexcept;
  LeitorVirtual& operator=(LeitorVirtual&&) = delete;
  ~LeitorVirtual();

 private:
  LeitorVirtual(std::shared_ptr<ConteudoVirtual> conteudo, std::chrono::milliseconds espera)
      : conteudo_(std::move(conteudo)), espera_(espera) {}
  std::expected<std::uint64_t, ErroDeLeitura> aguardar_limite();
  std::expected<void, ErroDeLeitura> abrir();

  int arquivo_ = -1;
  std::shared_ptr<ConteudoVirtual> conteudo_;
  std::chrono::milliseconds espera_;
  std::uint64_t posicao_ = 0;
};

}  // namespace qor::host

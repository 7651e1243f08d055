#pragma once
// An owned file descriptor and the few system calls the engine makes on it,
// with errno turned into ErroDeES.
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "qor-files/erro.hpp"

namespace qor::files {

class Descritor {
 public:
  Descritor() = default;
  explicit Descritor(int fd) : fd_(fd) {}
  Descritor(Descritor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Descritor& operator=(Descritor&& o) noexcept {
    if (this != &o) {
      fechar();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  ~Descritor() { fechar(); }

  int fd() const { return fd_; }
  bool aberto() const { return fd_ >= 0; }
  void fechar();

 private:
  int fd_ = -1;
};

// Writes every byte at the file's current position, retrying interrupted and
// short writes.
std::expected<void, ErroDeES> escrever_tudo(int fd, std::span<const std::uint8_t> bytes);
// Fills `destino` from `posicao` on, retrying interrupted reads; the end of
// the file before it is full is kLeituraCurta.
std::expected<void, ErroDeES> ler_exato(int fd, std::uint64_t posicao, std::span<std::uint8_t> destino);

}  // namespace qor::files

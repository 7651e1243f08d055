#pragma once
// An immutable byte buffer shared between owners, or a slice of one. Media
// datagrams are kept in the resend history and sent again, and received
// payloads are handed on, without copying their bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qor::transport {

class BytesCompartilhados {
 public:
  BytesCompartilhados() = default;
  explicit BytesCompartilhados(std::vector<std::uint8_t> bytes)
      : dono_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))), tamanho_(dono_->size()) {}
  static BytesCompartilhados copiar(std::span<const std::uint8_t> bytes) {
    return BytesCompartilhados(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }

  const std::uint8_t* data() const { return dono_ ? dono_->data() + inicio_ : nullptr; }
  std::size_t size() const { return tamanho_; }
  bool empty() const { return tamanho_ == 0; }
  std::span<const std::uint8_t> span() const { return {data(), tamanho_}; }
  operator std::span<const std::uint8_t>() const { return span(); }

  // The bytes from `desde` on (at most `n` of them), sharing this buffer.
  BytesCompartilhados fatia(std::size_t desde, std::size_t n = static_cast<std::size_t>(-1)) const {
    BytesCompartilhados f;
    if (desde >= tamanho_) return f;
    f.dono_ = dono_;
    f.inicio_ = inicio_ + desde;
    f.tamanho_ = std::min(n, tamanho_ - desde);
    return f;
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> dono_;
  std::size_t inicio_ = 0;
  std::size_t tamanho_ = 0;
};

}  // namespace qor::transport

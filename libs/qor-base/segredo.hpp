#pragma once
// Secret bytes: move-only, zeroed on destruction and after a move, and never
// printed (their text form is "<redigida>").
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qor {

// Zeroes memory in a way the optimiser may not remove.
void apagar_memoria(void* dados, std::size_t tamanho);

inline constexpr const char* kRedigida = "<redigida>";

template <std::size_t N>
class SegredoFixo {
 public:
  SegredoFixo() { bytes_.fill(0); }
  explicit SegredoFixo(std::span<const std::uint8_t, N> origem) {
    std::copy(origem.begin(), origem.end(), bytes_.begin());
  }
  SegredoFixo(const SegredoFixo&) = delete;
  SegredoFixo& operator=(const SegredoFixo&) = delete;
  SegredoFixo(SegredoFixo&& outro) noexcept : bytes_(outro.bytes_) { outro.apagar(); }
  SegredoFixo& operator=(SegredoFixo&& outro) noexcept {
    if (this != &outro) {
      bytes_ = outro.bytes_;
      outro.apagar();
    }
    return *this;
  }
  ~SegredoFixo() { apagar(); }

  std::span<const std::uint8_t, N> bytes() const { return bytes_; }
  std::span<std::uint8_t, N> bytes_mut() { return bytes_; }
  void apagar() { apagar_memoria(bytes_.data(), N); }
  // An explicit copy, where the caller truly needs two holders.
  SegredoFixo clonar() const { return SegredoFixo(std::span<const std::uint8_t, N>(bytes_)); }
  std::string texto_de_depuracao() const { return kRedigida; }

 private:
  std::array<std::uint8_t, N> bytes_;
};

class SegredoBytes {
 public:
  SegredoBytes() = default;
  explicit SegredoBytes(std::span<const std::uint8_t> origem) : bytes_(origem.begin(), origem.end()) {}
  explicit SegredoBytes(std::vector<std::uint8_t>&& origem) : bytes_(std::move(origem)) {}
  SegredoBytes(const SegredoBytes&) = delete;
  SegredoBytes& operator=(const SegredoBytes&) = delete;
  SegredoBytes(SegredoBytes&& outro) noexcept : bytes_(std::move(outro.bytes_)) { outro.apagar(); }
  SegredoBytes& operator=(SegredoBytes&& outro) noexcept {
    if (this != &outro) {
      apagar();
      bytes_ = std::move(outro.bytes_);
      outro.apagar();
    }
    return *this;
  }
  ~SegredoBytes() { apagar(); }

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  void apagar() {
    apagar_memoria(bytes_.data(), bytes_.size());
    bytes_.clear();
  }
  SegredoBytes clonar() const { return SegredoBytes(std::span<const std::uint8_t>(bytes_)); }
  std::string texto_de_depuracao() const { return kRedigida; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A secret text (a password as typed, a token): zeroed like the bytes above.
class SegredoTexto {
 public:
  SegredoTexto() = default;
  explicit SegredoTexto(std::string texto) : texto_(std::move(texto)) {}
  SegredoTexto(const SegredoTexto&) = delete;
  SegredoTexto& operator=(const SegredoTexto&) = delete;
  SegredoTexto(SegredoTexto&& outro) noexcept : texto_(std::move(outro.texto_)) { outro.apagar(); }
  SegredoTexto& operator=(SegredoTexto&& outro) noexcept {
    if (this != &outro) {
      apagar();
      texto_ = std::move(outro.texto_);
      outro.apagar();
    }
    return *this;
  }
  ~SegredoTexto() { apagar(); }

  const std::string& texto() const { return texto_; }
  std::size_t size() const { return texto_.size(); }
  bool empty() const { return texto_.empty(); }
  // Zeroes the whole buffer, not only the current text: a moved-from short
  // string keeps its old characters in its inline buffer.
  void apagar() {
    texto_.resize(texto_.capacity());
    apagar_memoria(texto_.data(), texto_.size());
    texto_.clear();
  }
  SegredoTexto clonar() const { return SegredoTexto(texto_); }
  friend bool operator==(const SegredoTexto& a, const SegredoTexto& b) { return a.texto_ == b.texto_; }

 private:
  std::string texto_;
};

}  // namespace qor

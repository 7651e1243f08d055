#pragma once
// Bytes queued in arrival order, in chunks, so that appending and taking from
// the front never move what is already stored.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <vector>

namespace qor::transport {

class FilaDeBytes {
 public:
  void anexar(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    partes_.emplace_back(bytes.begin(), bytes.end());
    tamanho_ += bytes.size();
  }
  std::size_t tamanho() const { return tamanho_; }
  bool vazia() const { return tamanho_ == 0; }

  // Copies up to destino.size() bytes from the front and drops them.
  std::size_t tirar(std::span<std::uint8_t> destino) {
    std::size_t n = 0;
    while (n < destino.size() && !partes_.empty()) {
      auto& p = partes_.front();
      std::size_t k = std::min(destino.size() - n, p.size() - inicio_);
      std::memcpy(destino.data() + n, p.data() + inicio_, k);
      n += k;
      descartar_parcial(k);
    }
    return n;
  }
  void descartar(std::size_t n) {
    while (n > 0 && !partes_.empty()) {
      std::size_t k = std::min(n, partes_.front().size() - inicio_);
      descartar_parcial(k);
      n -= k;
    }
  }
  // Up to `max` contiguous pieces starting `desde` bytes after the front.
  template <class F>
  void pedacos(std::size_t desde, std::size_t max, F&& f) const {
    std::size_t pos = 0;
    std::size_t dados = 0;
    for (std::size_t i = 0; i < partes_.size() && dados < max; ++i) {
      std::size_t ini = i == 0 ? inicio_ : 0;
      std::size_t len = partes_[i].size() - ini;
      if (pos + len <= desde) {
        pos += len;
        continue;
      }
      std::size_t pula = desde > pos ? desde - pos : 0;
      f(partes_[i].data() + ini + pula, len - pula);
      ++dados;
      pos += len;
    }
  }

 private:
  void descartar_parcial(std::size_t k) {
    inicio_ += k;
    tamanho_ -= k;
    if (inicio_ == partes_.front().size()) {
      partes_.pop_front();
      inicio_ = 0;
    }
  }
  std::deque<std::vector<std::uint8_t>> partes_;
  std::size_t inicio_ = 0;
  std::size_t tamanho_ = 0;
};

}  // namespace qor::transport

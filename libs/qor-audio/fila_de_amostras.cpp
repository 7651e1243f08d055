/*
 * Stores samples in a ring that doubles when full, starting at 1024; callers reach it through
 * `Travada`, which holds the lock.
 */
#include "qor-audio/fila_de_amostras.hpp"

#include <algorithm>

namespace qor::audio {

void FilaDeAmostras::colocar(std::int16_t s) {
  if (tamanho_ == anel_.size()) crescer_para(std::max<std::size_t>(anel_.size() * 2, 1024));
  std::size_t fim = inicio_ + tamanho_;
  if (fim >= anel_.size()) fim -= anel_.size();
  anel_[fim] = s;
  ++tamanho_;
}

void FilaDeAmostras::crescer_para(std::size_t n) {
  if (n <= anel_.size()) return;
  std::vector<std::int16_t> novo(n);
  // Copying in queue order unwraps the ring, so the front lands at index 0.
  for (std::size_t i = 0; i < tamanho_; ++i) {
    std::size_t j = inicio_ + i;
    if (j >= anel_.size()) j -= anel_.size();
    novo[i] = anel_[j];
  }
  anel_ = std::move(novo);
  inicio_ = 0;
}

}  // namespace qor::audio

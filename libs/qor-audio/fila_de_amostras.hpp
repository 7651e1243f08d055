#pragma once
// The queue of signed 16-bit samples that joins a device's real-time callback
// to the program side. Samples sit in it interleaved, in the device's own
// channel layout and rate.
//
// The lock is taken once per batch (one device buffer, one block, one
// drain): `travar` gives the holder the queue for as long as it keeps the
// returned object. The queue is a ring: once room is reserved, appending and
// taking move no memory and allocate nothing, so a device callback may hold
// it. It grows only when an append finds it full of its room.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qor::audio {

class FilaDeAmostras {
 public:
  class Travada {
   public:
    std::size_t tamanho() const { return f_.tamanho_; }
    bool vazia() const { return f_.tamanho_ == 0; }
    std::size_t capacidade() const { return f_.anel_.size(); }
    // Room for at least `n` samples, kept from then on.
    void reservar(std::size_t n) { f_.crescer_para(n); }
    // Keeps the newest `limite` samples: when the queue already holds
    // `limite` or more, its oldest sample goes first.
    void anexar(std::int16_t s, std::size_t limite) {
      if (f_.tamanho_ >= limite && f_.tamanho_ > 0) descartar_primeira();
      f_.colocar(s);
    }
    // The front sample; the queue must not be empty.
    std::int16_t retirar() noexcept {
      std::int16_t s = f_.anel_[f_.inicio_];
      descartar_primeira();
      return s;
    }

   private:
    friend class FilaDeAmostras;
    explicit Travada(FilaDeAmostras& f) : f_(f), g_(f.mutex_) {}
    void descartar_primeira() noexcept {
      f_.inicio_ = f_.inicio_ + 1 == f_.anel_.size() ? 0 : f_.inicio_ + 1;
      --f_.tamanho_;
    }
    FilaDeAmostras& f_;
    std::lock_guard<std::mutex> g_;
  };

  Travada travar() { return Travada(*this); }

 private:
  void colocar(std::int16_t s);
  void crescer_para(std::size_t n);

  std::mutex mutex_;
  std::vector<std::int16_t> anel_;
  std::size_t inicio_ = 0;
  std::size_t tamanho_ = 0;
};

}  // namespace qor::audio

#pragma once
// The shared-memory segments the server writes grabs into. A segment's
// memory lives as long as a Quadro holds it; the pool hands out for the
// next grab only a segment that no Quadro holds, so a grab copies nothing
// and never overwrites a picture someone still reads.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "qor-capture/erro_captura.hpp"
#include "qor-x11/conexao.hpp"

namespace qor::capture::x11 {

// One segment mapped into this process; unmapped when the last holder goes,
// from whichever thread that is. It is marked for removal as soon as the
// server has attached it, so nothing outlives the process.
class MemoriaShm {
 public:
  MemoriaShm(int id, void* endereco, std::size_t tamanho) : id_(id), endereco_(endereco), tamanho_(tamanho) {}
  ~MemoriaShm();
  MemoriaShm(const MemoriaShm&) = delete;
  MemoriaShm& operator=(const MemoriaShm&) = delete;

  int id() const { return id_; }
  std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(endereco_); }
  std::size_t tamanho() const { return tamanho_; }

 private:
  int id_;
  void* endereco_;
  std::size_t tamanho_;
};

// The pool of one connection: owned by the capturer's thread, destroyed
// before that connection closes.
class PoolShm {
 public:
  // More segments than this held at once is a leak somewhere above.
  static constexpr std::size_t kMaximo = 8;

  struct Segmento {
    std::shared_ptr<MemoriaShm> memoria;
    XShmSegmentInfo info{};
    XImage* imagem = nullptr;
  };

  PoolShm(qor::x11::Conexao& conexao, Visual* visual, int profundidade);
  ~PoolShm();
  PoolShm(const PoolShm&) = delete;
  PoolShm& operator=(const PoolShm&) = delete;

  // A segment of largura × altura no Quadro holds; segments of another size
  // that nobody holds are let go.
  std::expected<Segmento*, ErroCaptura> livre(std::uint32_t largura, std::uint32_t altura);

 private:
  std::expected<std::unique_ptr<Segmento>, ErroCaptura> criar(std::uint32_t largura, std::uint32_t altura);
  void soltar(Segmento& s);

  qor::x11::Conexao& conexao_;
  Visual* visual_;
  int profundidade_;
  std::vector<std::unique_ptr<Segmento>> segmentos_;
};

}  // namespace qor::capture::x11

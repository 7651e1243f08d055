#pragma once
// Where a tab's remote picture becomes a texture the toolkit can draw: the
// window's OpenGL context (glfw/texturas_gl.cpp), or a record in memory for
// the tests that draw without a window. Main thread only, inside a frame.
#include <cstdint>
#include <memory>
#include <span>

namespace qor::app {

class Texturas {
 public:
  virtual ~Texturas() = default;
  // A texture of that size holding the RGBA rows; its toolkit id.
  virtual std::uint64_t criar(std::uint32_t largura, std::uint32_t altura, std::span<const std::uint8_t> rgba,
                              bool mais_proximo) = 0;
  // New pixels for it: in place when the size stays, else allocated anew.
  virtual void substituir(std::uint64_t id, std::uint32_t largura_antes, std::uint32_t altura_antes,
                          std::uint32_t largura, std::uint32_t altura, std::span<const std::uint8_t> rgba,
                          bool mais_proximo) = 0;
  virtual void apagar(std::uint64_t id) = 0;
};

// One texture of a tab; gives it back when dropped.
class Textura {
 public:
  Textura(std::shared_ptr<Texturas> dono, std::uint64_t id, std::uint32_t largura, std::uint32_t altura)
      : dono_(std::move(dono)), id_(id), largura_(largura), altura_(altura) {}
  Textura(const Textura&) = delete;
  Textura& operator=(const Textura&) = delete;
  Textura(Textura&& o) noexcept { *this = std::move(o); }
  Textura& operator=(Textura&& o) noexcept {
    if (this != &o) {
      soltar();
      dono_ = std::move(o.dono_);
      id_ = o.id_;
      largura_ = o.largura_;
      altura_ = o.altura_;
    }
    return *this;
  }
  ~Textura() { soltar(); }

  std::uint64_t id() const { return id_; }
  std::uint32_t largura() const { return largura_; }
  std::uint32_t altura() const { return altura_; }
  void substituir(std::uint32_t largura, std::uint32_t altura, std::span<const std::uint8_t> rgba, bool mais_proximo) {
    dono_->substituir(id_, largura_, altura_, largura, altura, rgba, mais_proximo);
    largura_ = largura;
    altura_ = altura;
  }

 private:
  void soltar() {
    if (dono_) dono_->apagar(id_);
    dono_.reset();
  }
  std::shared_ptr<Texturas> dono_;
  std::uint64_t id_ = 0;
  std::uint32_t largura_ = 0, altura_ = 0;
};

}  // namespace qor::app

namespace qor::app {
// The window's OpenGL context (current on the main thread while it runs).
std::shared_ptr<Texturas> texturas_do_opengl();
}  // namespace qor::app

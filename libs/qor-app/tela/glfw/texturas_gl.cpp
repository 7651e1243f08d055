// The window's textures in its OpenGL context: allocated once per size and
// refreshed in place from the picture's own bytes.
#include <GL/gl.h>

#include "qor-app/tela/sessao/texturas.hpp"

namespace qor::app {

namespace {

class TexturasGl : public Texturas {
 public:
  std::uint64_t criar(std::uint32_t largura, std::uint32_t altura, std::span<const std::uint8_t> rgba,
                      bool mais_proximo) override {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    alocar(largura, altura, rgba, mais_proximo);
    return id;
  }

  void substituir(std::uint64_t id, std::uint32_t largura_antes, std::uint32_t altura_antes, std::uint32_t largura,
                  std::uint32_t altura, std::span<const std::uint8_t> rgba, bool mais_proximo) override {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    if (largura != largura_antes || altura != altura_antes) {
      alocar(largura, altura, rgba, mais_proximo);
      return;
    }
    filtros(mais_proximo);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(largura), static_cast<GLsizei>(altura), GL_RGBA,
                    GL_UNSIGNED_BYTE, rgba.data());
  }

  void apagar(std::uint64_t id) override {
    GLuint t = static_cast<GLuint>(id);
    glDeleteTextures(1, &t);
  }

 private:
  static void filtros(bool mais_proximo) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mais_proximo ? GL_NEAREST : GL_LINEAR);
  }
  static void alocar(std::uint32_t largura, std::uint32_t altura, std::span<const std::uint8_t> rgba,
                     bool mais_proximo) {
    filtros(mais_proximo);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(largura), static_cast<GLsizei>(altura), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
  }
};

}  // namespace

std::shared_ptr<Texturas> texturas_do_opengl() { return std::make_shared<TexturasGl>(); }

}  // namespace qor::app

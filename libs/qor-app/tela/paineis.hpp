#pragma once
// Panels around the window's edges: each takes its strip of what is left
// of the window and the central area fills the rest, as fixed, borderless
// toolkit windows. One Paineis per frame, used in drawing order.
#include <imgui.h>

#include <functional>

namespace qor::app {

// The toolkit pads both sides alike: `lados` is the left and the right.
struct Margens {
  float lados = 0, cima = 0, baixo = 0;
};

class Paineis {
 public:
  // Starts with the whole display.
  Paineis();

  // A full-width panel at the top (or bottom) of what is left, as high as
  // its contents; the area left shrinks by its height.
  void topo(const char* id, ImU32 fundo, Margens margens, const std::function<void()>& conteudo);
  void base(const char* id, ImU32 fundo, Margens margens, const std::function<void()>& conteudo);
  // A panel `largura` wide at the left (or right) edge of what is left, as
  // high as it; the area left narrows by its width.
  void esquerda(const char* id, ImU32 fundo, Margens margens, float largura, const std::function<void()>& conteudo);
  void direita(const char* id, ImU32 fundo, Margens margens, float largura, const std::function<void()>& conteudo);
  // The rest of the window.
  void central(const char* id, ImU32 fundo, Margens margens, const std::function<void()>& conteudo);

  ImVec2 canto_min() const { return min_; }
  ImVec2 canto_max() const { return max_; }

 private:
  float faixa(const char* id, ImU32 fundo, Margens margens, bool em_cima, const std::function<void()>& conteudo);
  void lateral(const char* id, ImU32 fundo, Margens margens, ImVec2 canto, float largura,
               const std::function<void()>& conteudo);
  ImVec2 min_;
  ImVec2 max_;
};

}  // namespace qor::app

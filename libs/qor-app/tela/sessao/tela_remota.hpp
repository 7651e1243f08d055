#pragma once
// The active tab's remote picture in the central area, and what the person
// does over it turned into input for the host: pointer, buttons and wheel
// from the toolkit; keys from the capture threads, or from the toolkit
// when those deliver nothing. Main thread, once per frame.
#include <cstdint>

#include <imgui.h>

#include "qor-app/tela/janela.hpp"

namespace qor::app {

struct Aplicativo;

struct Retangulo {
  ImVec2 min, max;
  ImVec2 tamanho() const { return ImVec2(max.x - min.x, max.y - min.y); }
};

// Where a W×H picture goes in the area. Real size shrinks but never
// enlarges, centred and snapped to physical pixels, and then sets the shown
// physical pixels per remote pixel; proportion fits the area; fill is the
// area itself.
Retangulo retangulo_da_imagem(std::uint8_t encaixe, Retangulo area, std::uint32_t largura, std::uint32_t altura,
                              float pixels_por_ponto, float* escala_exibida);

// The remote point under a pointer over the picture: x can reach W at the
// right edge.
struct PontoNaImagem {
  std::int32_t x, y;
};
PontoNaImagem ponto_remoto(ImVec2 ponteiro, Retangulo imagem, std::uint32_t largura, std::uint32_t altura);

// `chat_focado`: the side panel's chat field holds the keyboard focus.
void desenhar_tela_remota(Aplicativo& app, bool chat_focado, const Quadro& q);

}  // namespace qor::app

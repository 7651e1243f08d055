#pragma once
// The toolkit without a renderer: a context with the window's fonts and
// theme, a scripted pointer and a fake clock, for screens drawn as plain
// functions. Frames are built and rendered to draw lists nobody shows.
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/redesenho.hpp"
#include "qor-app/tela/tema.hpp"

namespace qor::app::testes {

class QuadrosSemJanela {
 public:
  explicit QuadrosSemJanela(bool escuro = false) : contexto_(ImGui::CreateContext()), escuro_(escuro) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 660);
    io.DeltaTime = 1.0f / 60.0f;
    io.ClipboardUserData = this;
    io.SetClipboardTextFn = [](void* eu, const char* texto) {
      static_cast<QuadrosSemJanela*>(eu)->area_de_transferencia = texto;
    };
    io.GetClipboardTextFn = [](void* eu) { return static_cast<QuadrosSemJanela*>(eu)->area_de_transferencia.c_str(); };
    carregar_fontes(io);
  }
  ~QuadrosSemJanela() { ImGui::DestroyContext(contexto_); }
  QuadrosSemJanela(const QuadrosSemJanela&) = delete;
  QuadrosSemJanela& operator=(const QuadrosSemJanela&) = delete;

  // One whole frame: theme, `desenhar`, render. The draw data stays valid
  // until the next frame.
  void quadro(const std::function<void()>& desenhar) {
    aplicar_tema(escuro_);
    ImGui::NewFrame();
    desenhar();
    ImGui::Render();
    agora += std::chrono::milliseconds(16);
  }

  void ponteiro_em(ImVec2 pos) { ImGui::GetIO().MousePos = pos; }
  void botao(bool apertado) { ImGui::GetIO().MouseDown[0] = apertado; }
  // Moves there, presses and releases, a frame for each so the toolkit sees
  // the hover, the press and the release.
  void clicar(ImVec2 pos, const std::function<void()>& desenhar) {
    ponteiro_em(pos);
    quadro(desenhar);
    botao(true);
    quadro(desenhar);
    botao(false);
    quadro(desenhar);
  }

  ImGuiWindow* janela(const char* nome) const { return ImGui::FindWindowByName(nome); }

  std::string area_de_transferencia;
  Relogio::time_point agora{std::chrono::hours(1000)};

 private:
  ImGuiContext* contexto_;
  bool escuro_;
};

}  // namespace qor::app::testes

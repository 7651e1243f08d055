#pragma once
// The window platform: one toolkit window on the main thread, drawn frame
// by frame by the application's per-frame method. Frames come on input, on
// a redraw request from any thread, and when the earliest "redraw after"
// the last frame asked for is due; otherwise the main thread sleeps in the
// windowing system's wait.
//
// The toolkit has no input queue and loses key transitions made within one
// frame, so every key, character, button, scroll, focus and drop callback is
// recorded, in order, in the frame's event list, which screens read for keys
// and shortcuts; the toolkit itself is fed at most one transition of a key
// per frame, the rest in the frames after.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor-app/tela/redesenho.hpp"

namespace qor::app {

namespace entrada {
struct Tecla {
  int tecla, codigo, acao, modificadores;  // GLFW's key, scancode, action, mods
};
struct Caractere {
  unsigned ponto;
};
struct BotaoDoMouse {
  int botao, acao, modificadores;
};
struct Rolagem {
  double dx, dy;
};
struct Foco {
  bool ganhou;
};
struct ArquivosSoltos {
  std::vector<std::string> caminhos;
};
}  // namespace entrada
using EventoDeEntrada = std::variant<entrada::Tecla, entrada::Caractere, entrada::BotaoDoMouse, entrada::Rolagem,
                                     entrada::Foco, entrada::ArquivosSoltos>;

struct OpcoesDaJanela {
  std::string titulo = "Qor Bridge";
  int largura = 1000, altura = 660;
  int largura_minima = 520, altura_minima = 420;
  // RGBA rows top to bottom; no icon when empty.
  int lado_do_icone = 0;
  std::vector<std::uint8_t> icone_rgba;
};

// What one frame sees and may ask.
struct Quadro {
  Relogio::time_point agora;
  const std::vector<EventoDeEntrada>& eventos;
  Redesenho& redesenho;
  std::uint64_t janela_x11;  // the native window's id
  bool fechar = false;       // set to end the run after this frame
  std::optional<bool> tela_cheia;  // enter (true) or leave full screen
  bool focada = true;              // the window has the keyboard focus
};

// Wakes the main thread for a frame; callable from any thread, also before
// the window exists (then it does nothing).
void pedir_redesenho();

class AplicacaoDaJanela {
 public:
  virtual ~AplicacaoDaJanela() = default;
  // Once per frame, between the toolkit's NewFrame and Render.
  virtual void quadro(Quadro& q) = 0;
  // The window's close button or the window manager asked to close; true
  // ends the run.
  virtual bool pode_fechar() { return true; }
};

// Called once, after the window and the toolkit exist and before the first
// frame.
using CriadorDaAplicacao = std::function<std::unique_ptr<AplicacaoDaJanela>()>;

// Opens the window and runs it until it closes: 0, or 1 with the error on
// standard error when there is no display or no OpenGL 3.
int rodar_janela(const OpcoesDaJanela& opcoes, const CriadorDaAplicacao& criador);

}  // namespace qor::app

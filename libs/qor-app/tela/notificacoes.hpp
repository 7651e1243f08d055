#pragma once
// The notices: the one way a screen reports an outcome. A notice joins a
// short queue shown in the bottom-right corner above everything; Info and
// Sucesso fade out by themselves, Erro stays until dismissed and copies its
// text when clicked. Main thread only; time is always passed in.
#include <string>
#include <vector>

#include "qor-app/tela/redesenho.hpp"

namespace qor::app {

enum class TipoDeNotificacao { Info, Sucesso, Erro };

struct Notificacao {
  std::string texto;
  Relogio::time_point criada_em;
  TipoDeNotificacao tipo;

  // Seconds since criada_em, never negative.
  float idade(Relogio::time_point agora) const;
  // Not an Erro and older than 4.6 s.
  bool venceu(Relogio::time_point agora) const;
  // 1 up to 4.0 s, then linearly down to 0 at 4.6 s; an Erro stays at 1.
  float opacidade(Relogio::time_point agora) const;
};

inline constexpr std::size_t kMaximoDeNotificacoes = 4;

// Sets `status` to the text and queues the notice, first dropping the oldest
// non-Erro (the oldest of all when every one is an Erro) until 3 remain.
void notificar(std::vector<Notificacao>& notificacoes, std::string& status, std::string texto,
               TipoDeNotificacao tipo, Relogio::time_point agora);

void descartar_notificacoes_vencidas(std::vector<Notificacao>& notificacoes, Relogio::time_point agora);

// The overlay, once per frame inside the toolkit's frame: drops expired
// notices, draws the rest, asks for a redraw within 100 ms while any is
// shown, and removes the one whose "✖" was clicked. Texts are drawn as they
// are, never as format strings. Clicks pass through unless an Erro is shown.
void mostrar_notificacoes(std::vector<Notificacao>& notificacoes, Relogio::time_point agora, Redesenho& redesenho);

// The overlay's window name, for tests and for stacking it above the rest.
inline constexpr const char* kJanelaDasNotificacoes = "##notificacoes";

}  // namespace qor::app

#pragma once
// The keys and mouse buttons held down, as far as the injection reported
// them done. The host's input thread keeps one per session and releases
// what it holds when input ends; the viewer keeps one for what it sent.
#include <bitset>
#include <vector>

#include "qor-input/teclas.hpp"

namespace qor::input {

struct Soltura {
  // Keys that are not modifiers first, then the modifiers, each group by
  // name in byte order (Digit1 before KeyA, F10 before F2); buttons by name.
  std::vector<Key> teclas;
  std::vector<MouseButton> botoes;
};

class Pressionados {
 public:
  // True when the set changed: a press of a key not yet held, a release of
  // a held one.
  bool registrar_tecla(Key tecla, bool pressionada);
  bool registrar_botao(MouseButton botao, bool pressionado);
  bool tecla_pressionada(Key tecla) const;
  bool botao_pressionado(MouseButton botao) const;
  bool vazio() const { return teclas_.none() && botoes_.none(); }
  // Empties both sets and gives what they held, in release order.
  Soltura drenar_ordenados();

 private:
  std::bitset<105> teclas_;
  std::bitset<5> botoes_;
};

}  // namespace qor::input

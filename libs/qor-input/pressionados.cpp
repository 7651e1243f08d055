#include "qor-input/pressionados.hpp"

#include <algorithm>
#include <array>

namespace qor::input {

namespace {

std::size_t indice(Key k) { return static_cast<std::size_t>(k); }
std::size_t indice(MouseButton b) { return static_cast<std::size_t>(b); }

template <class Bits>
bool registrar(Bits& bits, std::size_t i, bool pressionado) {
  if (bits.test(i) == pressionado) return false;
  bits.set(i, pressionado);
  return true;
}

// Every key in release order, computed once from the names.
const std::array<Key, 105>& ordem_das_teclas() {
  static const auto ordem = [] {
    std::array<Key, 105> r;
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<Key>(i);
    std::sort(r.begin(), r.end(), [](Key a, Key b) {
      if (eh_modificador(a) != eh_modificador(b)) return !eh_modificador(a);
      return proto::nome(a) < proto::nome(b);
    });
    return r;
  }();
  return ordem;
}

const std::array<MouseButton, 5>& ordem_dos_botoes() {
  static const auto ordem = [] {
    std::array<MouseButton, 5> r;
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<MouseButton>(i);
    std::sort(r.begin(), r.end(), [](MouseButton a, MouseButton b) { return proto::nome(a) < proto::nome(b); });
    return r;
  }();
  return ordem;
}

}  // namespace

bool Pressionados::registrar_tecla(Key tecla, bool pressionada) { return registrar(teclas_, indice(tecla), pressionada); }

bool Pressionados::registrar_botao(MouseButton botao, bool pressionado) {
  return registrar(botoes_, indice(botao), pressionado);
}

bool Pressionados::tecla_pressionada(Key tecla) const { return teclas_.test(indice(tecla)); }
bool Pressionados::botao_pressionado(MouseButton botao) const { return botoes_.test(indice(botao)); }

Soltura Pressionados::drenar_ordenados() {
  Soltura s;
  for (Key k : ordem_das_teclas())
    if (teclas_.test(indice(k))) s.teclas.push_back(k);
  for (MouseButton b : ordem_dos_botoes())
    if (botoes_.test(indice(b))) s.botoes.push_back(b);
  teclas_.reset();
  botoes_.reset();
  return s;
}

}  // namespace qor::input

#pragma once
// What a received frame becomes, as one text a case table can hold: the
// message encoded again when it reads, else the error as callers show it.
#include <string>
#include <string_view>

#include "qor-control/controle.hpp"

namespace qor::control::testes {

inline std::string ida_e_volta(std::string_view quadro) {
  auto lida = Controle::decodificar(quadro);
  if (!lida) return lida.error().texto();
  auto escrita = lida->codificar();
  if (!escrita) return escrita.error().texto();
  return *escrita;
}

// "mensagem de controle inválida: ao desserializar: " and the reader's text.
inline std::string recusa(std::string_view texto) {
  return "mensagem de controle inválida: ao desserializar: " + std::string(texto);
}

struct Caso {
  std::string quadro;
  std::string esperado;  // the message written back, or the error's display
};

}  // namespace qor::control::testes

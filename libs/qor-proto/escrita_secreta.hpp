#pragma once
// The compact JSON of a record that holds a secret, straight into a text that
// zeroes itself. The buffer is reserved for the worst case up front (every
// byte of text escaped to six), so no growth leaves a freed copy behind.
#include <cstddef>

#include "qor-base/segredo.hpp"
#include "qor-json/tipos.hpp"

namespace qor::proto {

// `bytes_de_texto`: the sum of the lengths of the record's texts.
template <class T>
SegredoTexto escrever_em_segredo(const T& v, std::size_t bytes_de_texto) {
  json::Escritor e;
  e.saida().reserve(128 + 6 * bytes_de_texto);
  json::escrever(e, v);
  return SegredoTexto(std::move(e).terminar());
}

}  // namespace qor::proto

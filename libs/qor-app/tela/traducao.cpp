#include "qor-app/tela/traducao.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace qor::app {

namespace {
std::atomic<std::uint8_t> flag_de_idioma{0};

// Halves the range at every step and never leaves early, so every lookup
// costs the same; the select compiles to a conditional move.
const LinhaDeTraducao& linha_candidata(std::string_view texto) {
  std::size_t base = 0;
  std::size_t n = tabela_de_traducao.size();
  while (n > 1) {
    std::size_t metade = n / 2;
    bool depois = tabela_de_traducao[base + metade].portugues <= texto;
    base = depois ? base + metade : base;
    n -= metade;
  }
  return tabela_de_traducao[base];
}
}  // namespace

void definir_flag_de_idioma(std::uint8_t flag) { flag_de_idioma.store(flag, std::memory_order_relaxed); }

bool interface_em_ingles() { return flag_de_idioma.load(std::memory_order_relaxed) == 1; }

std::string_view traduzir(std::string_view texto) {
  if (!interface_em_ingles()) return texto;
  const LinhaDeTraducao& linha = linha_candidata(texto);
  return linha.portugues == texto ? linha.ingles : texto;
}

const char* traduzir(const char* texto) {
  if (!interface_em_ingles()) return texto;
  const LinhaDeTraducao& linha = linha_candidata(std::string_view{texto, std::strlen(texto)});
  return linha.portugues == texto ? linha.ingles.data() : texto;
}

}  // namespace qor::app

#include "qor-host/captura/variaveis_da_captura.hpp"

#include <cstdlib>
#include <string>

#include "qor-base/log.hpp"
#include "qor-base/unicode.hpp"

namespace qor::host {
namespace {

// Trimmed UTF-8 text, or nothing for text that is not UTF-8.
std::optional<std::string> aparado(std::string_view valor) {
  if (unicode::utf8_com_substituicao(valor) != valor) return std::nullopt;
  return unicode::aparar(valor);
}

}  // namespace

bool adaptativa_ligada_por(std::optional<std::string_view> valor) {
  if (!valor) return false;
  auto t = aparado(*valor);
  return t && (*t == "1" || *t == "sim" || *t == "true");
}

std::optional<std::uint32_t> escala_forcada_por(std::optional<std::string_view> valor) {
  if (!valor) return std::nullopt;
  auto t = aparado(*valor);
  if (!t) return std::nullopt;
  std::string_view d = *t;
  if (d.starts_with('+')) d.remove_prefix(1);
  if (d.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : d) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  if (n == 1 || n == 2 || n == 4) return static_cast<std::uint32_t>(n);
  return std::nullopt;
}

bool resolucao_adaptativa_ligada() {
  static const bool ligada = [] {
    const char* v = std::getenv("QOR_ADAPTATIVA");
    const bool sim = adaptativa_ligada_por(v ? std::optional<std::string_view>(v) : std::nullopt);
    if (sim)
      QOR_LOG_INFO("qor_host::captura", "resolução adaptativa LIGADA por QOR_ADAPTATIVA — modo de validação");
    return sim;
  }();
  return ligada;
}

}  // namespace qor::host

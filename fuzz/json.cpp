// The JSON reader on any text: a value, or its error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qor-json/tipos.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  auto v = qor::json::ler_texto<qor::json::Valor>(texto);
  // What was read writes and reads back the same.
  if (v) {
    auto escrito = qor::json::escrever_texto(*v);
    auto de_novo = qor::json::ler_texto<qor::json::Valor>(escrito);
    if (!de_novo || !(*de_novo == *v)) __builtin_trap();
  }
  return 0;
}

#include "qor-host/texto_do_sistema.hpp"

#include <gtest/gtest.h>

namespace qor::host {
namespace {

TEST(TextoDoSistema, CadaSequenciaInvalidaViraUmSubstituto) {
  const std::string R = "\xEF\xBF\xBD";
  struct Caso {
    std::string bytes, texto;
  };
  const Caso casos[] = {
      {"último.txt", "último.txt"},
      {"a\xff" "b", "a" + R + "b"},
      {"\xE2\x82", R},                       // cut short: one replacement
      {"\xE2\x82" "A", R + "A"},
      {"\xC0\xAF", R + R},                   // overlong
      {"\xED\xA0\x80", R + R + R},           // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},   // past U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : casos) EXPECT_EQ(texto_do_sistema(c.bytes), c.texto) << c.texto;
  EXPECT_EQ(nome_como_texto(std::nullopt), std::nullopt);
  EXPECT_EQ(nome_como_texto(std::string("x\xff")), "x" + R);
}

}  // namespace
}  // namespace qor::host

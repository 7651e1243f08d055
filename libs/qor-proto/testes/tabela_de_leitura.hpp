#pragma once
// One reading table checked the same way everywhere: each input either reads
// to the expected value or fails with the expected message.
#include <gtest/gtest.h>

#include <string_view>

namespace qor::proto::teste {

template <class Casos, class Ler>
void conferir_leituras(const Casos& casos, Ler ler) {
  for (const auto& c : casos) {
    auto r = ler(c.entrada);
    if (c.lido) {
      ASSERT_TRUE(r) << c.entrada << ": " << r.error().texto();
      EXPECT_EQ(*r, *c.lido) << c.entrada;
    } else {
      ASSERT_FALSE(r) << c.entrada;
      EXPECT_EQ(r.error().mensagem, c.erro) << c.entrada;
    }
  }
}

}  // namespace qor::proto::teste

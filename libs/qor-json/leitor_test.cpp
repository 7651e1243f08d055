#include "qor-json/tipos.hpp"

#include <gtest/gtest.h>

namespace qor::json {
namespace {

struct Ponto {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

}  // namespace

template <>
struct Registro<Ponto> {
  static constexpr std::string_view nome = "Ponto";
  static constexpr auto campos = std::tuple{campo("x", &Ponto::x), campo("y", &Ponto::y)};
};

namespace {

TEST(Leitor, le_um_registro) {
  auto p = ler_texto<Ponto>(R"({"y":2,"x":1})");
  ASSERT_TRUE(p) << p.error().texto();
  EXPECT_EQ(p->x, 1);
  EXPECT_EQ(p->y, 2);
  EXPECT_EQ(escrever_texto(*p), R"({"x":1,"y":2})");
}

}  // namespace
}  // namespace qor::json

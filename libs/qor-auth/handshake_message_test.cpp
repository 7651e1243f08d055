/*
 * Pins the JSON form of the handshake messages in both directions: the exact text written, the
 * inputs the reader accepts and those it refuses. Accepted and refused inputs sit in tables run
 * through `ler_mensagem`; a refusal is checked by error kind and, where the table gives one, by
 * exact message.
 */
#include "qor-auth/handshake_message.hpp"

#include <gtest/gtest.h>

namespace qor::auth {
namespace {

using M = HandshakeMessage;

TEST(HandshakeMessage, formas_escritas) {
  // The tag comes first and the fields follow in `campos` order, so reordering that tuple changes
  // the wire text.
  EXPECT_EQ(escrever_mensagem(M{M::SpakeA{{1, 2, 3}, 1}}), R"({"t":"spake_a","msg":[1,2,3],"deriv":1})");
  EXPECT_EQ(escrever_mensagem(M{M::SpakeB{{4, 5, 6}, 1}}), R"({"t":"spake_b","msg":[4,5,6],"deriv":1})");
  EXPECT_EQ(escrever_mensagem(M{M::Confirm{{9, 8, 7}}}), R"({"t":"confirm","mac":[9,8,7]})");
  EXPECT_EQ(escrever_mensagem(M{M::Confirm{}}), R"({"t":"confirm","mac":[]})");
  // The input holds a real newline, while the raw string expects a backslash and an `n`: the
  // writer must escape it.
  EXPECT_EQ(escrever_mensagem(M{M::Reject{"x \"y\"\n"}}), R"({"t":"reject","reason":"x \"y\"\n"})");
}

TEST(HandshakeMessage, leituras_aceitas) {
  struct Caso {
    std::string_view entrada;
    std::size_t variante;
    std::vector<std::uint8_t> bytes;
    std::uint8_t deriv;
  };
  for (const auto& c : {
           // An object may give its fields in any order, and unknown ones such as `outro` are
           // skipped. In the array form the tag comes first and the fields are matched by
           // position, so `deriv` can be left out only at the end.
           Caso{R"({"t":"spake_a","msg":[1,2,3]})", 0, {1, 2, 3}, 0},
           Caso{R"({"deriv":1,"msg":[1,2,3],"t":"spake_b"})", 1, {1, 2, 3}, 1},
           Caso{R"(["spake_a",[1,2,3]])", 0, {1, 2, 3}, 0},
           Caso{R"(["spake_a",[1,2,3],1])", 0, {1, 2, 3}, 1},
           Caso{R"({"t":"spake_a","msg":[255],"deriv":255,"outro":null})", 0, {255}, 255},
           Caso{R"({"t":"confirm","mac":[]})", 2, {}, 0},
           Caso{"{\"t\":\"confirm\",\"mac\":[0,1]}\r\n", 2, {0, 1}, 0},
       }) {
    auto m = ler_mensagem(c.entrada);
    ASSERT_TRUE(m) << c.entrada << ": " << m.error().texto();
    // The index follows the order of the variant's alternatives, which must match `nomes`: 0 is
    // `spake_a`, 2 is `confirm`.
    ASSERT_EQ(m->v.index(), c.variante) << c.entrada;
    if (auto* a = std::get_if<M::SpakeA>(&m->v)) {
      EXPECT_EQ(a->msg, c.bytes) << c.entrada;
      EXPECT_EQ(a->deriv, c.deriv) << c.entrada;
    } else if (auto* b = std::get_if<M::SpakeB>(&m->v)) {
      EXPECT_EQ(b->msg, c.bytes) << c.entrada;
      EXPECT_EQ(b->deriv, c.deriv) << c.entrada;
    } else {
      EXPECT_EQ(std::get<M::Confirm>(m->v).mac, c.bytes) << c.entrada;
    }
  }
  auto r = ler_mensagem(R"({"reason":"x","t":"reject"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<M::Reject>(r->v).reason, "x");
}

TEST(HandshakeMessage, leituras_recusadas) {
  using json::TipoDeErro;
  struct Caso {
    std::string_view entrada;
    TipoDeErro tipo;
    std::string_view texto;  // empty when only the kind is checked
  };
  for (const auto& c : {
           // The count leaves out the tag, so an array with only the tag has length 0, not 1.
           // Numbers that do not fit a byte, such as 256 or -1, are a value error, while a string,
           // null or 1.0 is a type error.
           Caso{R"(["spake_a"])", TipoDeErro::Comprimento,
                "invalid length 0, expected struct variant HandshakeMessage::SpakeA with 2 elements"},
           Caso{R"(["spake_a",[1],1,0])", TipoDeErro::Comprimento, "invalid length 3, expected 2 elements in sequence"},
           Caso{R"({"t":"spake_a","msg":"010203"})", TipoDeErro::TipoInvalido, ""},
           Caso{R"({"t":"spake_a","msg":[256]})", TipoDeErro::ValorInvalido, ""},
           Caso{R"({"t":"spake_a","msg":[-1]})", TipoDeErro::ValorInvalido, ""},
           Caso{R"({"t":"confirm","mac":[1,256]})", TipoDeErro::ValorInvalido, ""},
           Caso{R"({"t":"spake_b","msg":[1],"deriv":256})", TipoDeErro::ValorInvalido,
                "invalid value: integer `256`, expected u8"},
           Caso{R"({"t":"spake_b","msg":[1],"deriv":1.0})", TipoDeErro::TipoInvalido, ""},
           Caso{R"({"t":"spake_b","msg":null,"deriv":1})", TipoDeErro::TipoInvalido, ""},
           Caso{R"({"t":"confirm"})", TipoDeErro::CampoFaltando, "missing field `mac`"},
           Caso{R"({"t":"reject"})", TipoDeErro::CampoFaltando, "missing field `reason`"},
           Caso{R"({"mac":[1]})", TipoDeErro::CampoFaltando, ""},
           Caso{R"({"t":"Confirm","mac":[1]})", TipoDeErro::VarianteDesconhecida,
                "unknown variant `Confirm`, expected one of `spake_a`, `spake_b`, `confirm`, `reject`"},
           Caso{R"({"t":"confirm","mac":[1]} {})", TipoDeErro::Sobra, "trailing characters"},
           Caso{R"({"t":"confirm","mac":[1]}x)", TipoDeErro::Sobra, "trailing characters"},
           Caso{"7", TipoDeErro::TipoInvalido, ""},
       }) {
    auto m = ler_mensagem(c.entrada);
    ASSERT_FALSE(m) << c.entrada;
    EXPECT_EQ(m.error().tipo, c.tipo) << c.entrada << ": " << m.error().texto();
    if (!c.texto.empty()) {
      EXPECT_EQ(m.error().mensagem, c.texto) << c.entrada;
    }
  }
}

}  // namespace
}  // namespace qor::auth

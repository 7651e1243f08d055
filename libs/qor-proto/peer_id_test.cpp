#include "qor-proto/peer_id.hpp"

#include <gtest/gtest.h>

#include "qor-proto/session_password.hpp"

namespace qor::proto {
namespace {

TEST(PeerId, le_o_que_uma_pessoa_digita) {
  for (std::string_view t : {"123456789", "123 456 789", "123-456-789", "1-2-3 4-5-6 7-8-9", " 123456789 "}) {
    auto id = PeerId::from_str(t);
    ASSERT_TRUE(id) << t;
    EXPECT_EQ(id->valor(), 123456789u) << t;
  }
}

TEST(PeerId, recusa_com_o_texto_que_recebeu) {
  struct Caso {
    std::string_view entrada;
    std::string_view texto;
  };
  for (auto [entrada, texto] : {
           Caso{"123456789\n", R"(ID de peer deve ter 9 dígitos, recebido "123456789\n")"},
           Caso{"123\t456\t789", R"(ID de peer deve ter 9 dígitos, recebido "123\t456\t789")"},
           Caso{"12345678", R"(ID de peer deve ter 9 dígitos, recebido "12345678")"},
           Caso{"1234567890", R"(ID de peer deve ter 9 dígitos, recebido "1234567890")"},
           Caso{"１２３４５６７８９", R"(ID de peer deve ter 9 dígitos, recebido "１２３４５６７８９")"},
           Caso{"12\"3", R"(ID de peer deve ter 9 dígitos, recebido "12\"3")"},
           Caso{"012345678", "ID de peer fora da faixa válida: 12345678"},
       }) {
    auto id = PeerId::from_str(entrada);
    ASSERT_FALSE(id) << entrada;
    EXPECT_EQ(id.error().texto(), texto);
  }
}

TEST(PeerId, faixa_de_novo) {
  EXPECT_FALSE(PeerId::novo(99999999));
  EXPECT_FALSE(PeerId::novo(1000000000));
  EXPECT_TRUE(PeerId::novo(100000000));
  EXPECT_TRUE(PeerId::novo(999999999));
}

TEST(PeerId, formas_de_texto_e_json) {
  auto id = *PeerId::novo(100000000);
  EXPECT_EQ(id.formatado(), "100 000 000");
  EXPECT_EQ(id.depuracao(), "PeerId(100000000)");
  EXPECT_EQ(json::escrever_texto(*PeerId::novo(123456789)), "\"123456789\"");
  EXPECT_EQ(json::ler_texto<PeerId>("\"123 456 789\"")->valor(), 123456789u);
  auto numero = json::ler_texto<PeerId>("123456789");
  ASSERT_FALSE(numero);
  EXPECT_EQ(numero.error().texto(), "invalid type: integer `123456789`, expected a string at line 1 column 9");
  auto curto = json::ler_texto<PeerId>("\"12\"");
  ASSERT_FALSE(curto);
  EXPECT_EQ(curto.error().mensagem, R"(ID de peer deve ter 9 dígitos, recebido "12")");
}

TEST(PeerId, aleatorio_fica_na_faixa) {
  for (int i = 0; i < 1000; ++i) {
    auto v = PeerId::aleatorio().valor();
    ASSERT_GE(v, PeerId::kMinimo);
    ASSERT_LE(v, PeerId::kMaximo);
  }
}

TEST(SessionPassword, normaliza_como_digitada) {
  struct Caso {
    std::string_view entrada;
    std::string_view normal;
  };
  for (auto [entrada, normal] : {
           Caso{"  Ab C-d  ", "abc-d"},
           Caso{"ÁB", "áb"},
           Caso{"ΟΔΟΣ", "οδος"},  // the final capital sigma becomes a final small sigma
           Caso{"a\tb", "a\tb"},
           Caso{"a\u00a0b", "a\u00a0b"},
           Caso{"\u3000x\u2029", "x"},
           Caso{"   ", ""},
       }) {
    EXPECT_EQ(SessionPassword::from_user_input(entrada).texto(), normal) << entrada;
  }
}

TEST(SessionPassword, depuracao_redigida_com_o_tamanho) {
  EXPECT_EQ(SessionPassword::from_user_input("abc-d").depuracao(), "SessionPassword(<redigida, 5 chars>)");
}

}  // namespace
}  // namespace qor::proto

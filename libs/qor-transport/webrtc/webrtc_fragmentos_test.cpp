/*
 * Passes the cutter's fragments through the rebuilder and compares the result with the original
 * bytes. The cases cover sizes around the fragment boundary, a message above the limit and
 * fragments with no valid flag. After each failure the same rebuilder gets another fragment, which
 * shows that no discard state is left behind.
 */
#include "qor-transport/webrtc/webrtc_fragmentos.hpp"

#include <gtest/gtest.h>

namespace qor::transport {
namespace {

// Repeatable content: 3, 10, 17 and so on, wrapping at 256. Calling it again with the same size
// gives the expected value.
std::vector<std::uint8_t> bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

TEST(FragmentosDoCanalDeControle, MensagensDeTodoTamanhoVoltamInteirasPelaRemontagem) {
  struct Caso {
    std::size_t tamanho;
    std::size_t fragmentos;
  };
  // Exact multiples get no empty trailing fragment: 1048576 / 16384 is 64, and 8388608 / 16384 is
  // 512.
  for (auto c : {Caso{0, 1}, Caso{1, 1}, Caso{kMaxDadosPorFragmento, 1}, Caso{kMaxDadosPorFragmento + 1, 2},
                 Caso{1 << 20, 64}, Caso{kMaxMensagemDeControle, 512}}) {
    auto m = bytes(c.tamanho);
    auto fs = fragmentar_controle(m);
    ASSERT_EQ(fs.size(), c.fragmentos) << c.tamanho;
    RemontagemDeControle r(kMaxMensagemDeControle);
    for (std::size_t i = 0; i < fs.size(); ++i) {
      EXPECT_LE(fs[i].size(), kMaxDadosPorFragmento + 1);
      auto res = r.acrescentar(fs[i]);
      EXPECT_FALSE(res.descarte);
      EXPECT_EQ(res.mensagem.has_value(), i + 1 == fs.size());
      if (res.mensagem) {
        EXPECT_EQ(*res.mensagem, m) << c.tamanho;
      }
    }
  }
}

TEST(FragmentosDoCanalDeControle, MensagemAcimaDoLimiteEhDescartadaEAProximaPassa) {
  RemontagemDeControle r(100);
  // 32769 bytes make three fragments. The first already breaks the limit of 100 and reports it;
  // the second is skipped silently, and the third carries the last flag that ends the discard.
  auto grande = fragmentar_controle(bytes(kMaxDadosPorFragmento * 2 + 1));
  auto a = r.acrescentar(grande[0]);
  ASSERT_TRUE(a.descarte);
  EXPECT_EQ(*a.descarte, "mensagem de controle acima de 100 bytes");
  auto b = r.acrescentar(grande[1]);
  auto c = r.acrescentar(grande[2]);
  EXPECT_FALSE(b.mensagem || c.mensagem || b.descarte || c.descarte);
  auto pequena = fragmentar_controle(bytes(100));
  auto d = r.acrescentar(pequena[0]);
  ASSERT_TRUE(d.mensagem);
  EXPECT_EQ(*d.mensagem, bytes(100));
}

TEST(FragmentosDoCanalDeControle, FragmentoSemMarcaValidaDescartaOQueEstavaJunto) {
  RemontagemDeControle r(kMaxMensagemDeControle);
  auto m = fragmentar_controle(bytes(kMaxDadosPorFragmento + 10));
  r.acrescentar(m[0]);
  // The first bad fragment clears the 16384 bytes gathered from m[0]; the second finds nothing
  // gathered and is still reported.
  for (std::vector<std::uint8_t> ruim : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{2, 9}}) {
    auto res = r.acrescentar(ruim);
    ASSERT_TRUE(res.descarte);
    EXPECT_EQ(*res.descarte, "fragmento sem marca válida");
  }
  // The tail of the broken message completes nothing bogus: it is a one-
  // fragment message of its own bytes.
  auto res = r.acrescentar(m[1]);
  ASSERT_TRUE(res.mensagem);
  EXPECT_EQ(res.mensagem->size(), 10u);
}

}  // namespace
}  // namespace qor::transport

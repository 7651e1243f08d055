/*
 * Checks the progress fraction at its edges and the three answers an event offer can give.
 */
#include "qor-viewer/sessao/canal_da_aba.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

namespace qor::viewer {
namespace {

// 12 of 10 would be 1.2 and is cut to 1.0, while 5 of 0 returns before the division.
TEST(Fracao, LimitadaAUmEZeroSemTotal) {
  struct Caso {
    std::uint64_t feito, total;
    float esperado;
  } casos[] = {
      {0, 0, 0.0f},  {5, 0, 0.0f},   {12, 10, 1.0f}, {10, 10, 1.0f}, {5, 10, 0.5f},
      {1, 3, 1.0f / 3.0f},
      // Past 2^24 a float no longer holds every integer; the quotient still is right.
      {(1ull << 40) + 1, 1ull << 41, 0.5f},
  };
  for (const auto& c : casos) EXPECT_FLOAT_EQ(fracao(c.feito, c.total), c.esperado) << c.feito << "/" << c.total;
}

TEST(OfertaDeEvento, DizEnviadoCheioOuFechadoSemEsperar) {
  boost::asio::io_context io;
  // Room for one message makes the second offer find the channel full, with nobody running the
  // io_context.
  auto canal = criar_canal<EventoDaSessao>(io.get_executor(), LimiteDeCanal{.mensagens = 1});
  auto& tx = canal.first;
  EXPECT_EQ(oferecer(tx, evento_da_sessao::Progresso{"a.bin", fracao(12, 10)}), ResultadoDoEnvio::Enviado);
  EXPECT_EQ(oferecer(tx, evento_da_sessao::Situacao{"de sobra"}), ResultadoDoEnvio::Cheio);
  auto recebido = canal.second.tentar_receber();
  ASSERT_TRUE(recebido);
  auto* p = std::get_if<evento_da_sessao::Progresso>(&*recebido);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->fracao, 1.0f);
  // The queue is empty again here, so the next refusal can't come from lack of room.
  canal.second.fechar();
  EXPECT_EQ(oferecer(tx, evento_da_sessao::SenhaIncorreta{}), ResultadoDoEnvio::Fechado);
}

}  // namespace
}  // namespace qor::viewer

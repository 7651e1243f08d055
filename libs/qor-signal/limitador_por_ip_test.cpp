#include "qor-signal/limitador_por_ip.hpp"

#include <gtest/gtest.h>

namespace qor::signal {
namespace {

using namespace std::chrono_literals;

proto::EnderecoIp ip(const char* t) { return *proto::EnderecoIp::from_str(t); }

TEST(LimitadorPorIp, UmEnderecoNovoComecaCheioEGastaUmaFichaPorVez) {
  LimitadorPorIp l(3, 1);
  auto t = std::chrono::steady_clock::time_point{} + 1h;
  EXPECT_TRUE(l.permitir(ip("192.0.2.1"), t));
  EXPECT_TRUE(l.permitir(ip("192.0.2.1"), t));
  EXPECT_TRUE(l.permitir(ip("192.0.2.1"), t));
  EXPECT_FALSE(l.permitir(ip("192.0.2.1"), t));
  // Each address has its own bucket.
  EXPECT_TRUE(l.permitir(ip("192.0.2.2"), t));
  EXPECT_TRUE(l.permitir(ip("fd00::1"), t));
}

TEST(LimitadorPorIp, ReabasteceComOTempoSemPassarDaCapacidade) {
  LimitadorPorIp l(2, 4);  // a token every 250 ms
  auto t = std::chrono::steady_clock::time_point{} + 1h;
  auto a = ip("198.51.100.7");
  EXPECT_TRUE(l.permitir(a, t));
  EXPECT_TRUE(l.permitir(a, t));
  EXPECT_FALSE(l.permitir(a, t + 200ms));  // 0.8 of a token: not a whole one
  EXPECT_TRUE(l.permitir(a, t + 250ms));
  EXPECT_FALSE(l.permitir(a, t + 250ms));
  // A long pause fills the bucket to its capacity, not beyond.
  EXPECT_TRUE(l.permitir(a, t + 1h));
  EXPECT_TRUE(l.permitir(a, t + 1h));
  EXPECT_FALSE(l.permitir(a, t + 1h));
  // An instant from before the last call refills nothing.
  EXPECT_FALSE(l.permitir(a, t));
}

TEST(LimitadorPorIp, MapaGrandeDescartaSoOsBaldesCheiosAntesDeCrescer) {
  LimitadorPorIp l(2, 1);
  auto t = std::chrono::steady_clock::time_point{} + 1h;
  // 50,000 addresses; the first one spends all it has, the others one token.
  auto gastador = proto::EnderecoIp::v4({10, 255, 255, 255});
  EXPECT_TRUE(l.permitir(gastador, t));
  EXPECT_TRUE(l.permitir(gastador, t));
  for (std::uint32_t i = 0; i < 49'999; ++i)
    ASSERT_TRUE(l.permitir(proto::EnderecoIp::v4({10, std::uint8_t(i >> 16), std::uint8_t(i >> 8), std::uint8_t(i)}), t));
  ASSERT_EQ(l.enderecos(), 50'000u);

  // One second later the others are full again and go; the spender is not.
  EXPECT_TRUE(l.permitir(ip("203.0.113.9"), t + 1s));
  EXPECT_EQ(l.enderecos(), 2u);
  EXPECT_TRUE(l.permitir(gastador, t + 1s));
  EXPECT_FALSE(l.permitir(gastador, t + 1s));
}

}  // namespace
}  // namespace qor::signal

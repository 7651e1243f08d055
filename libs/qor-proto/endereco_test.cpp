#include "qor-proto/endereco.hpp"

#include <gtest/gtest.h>

namespace qor::proto {
namespace {

struct Caso {
  std::string_view entrada;
  std::string_view escrito;  // empty: refused
};

TEST(EnderecoIp, le_e_escreve_na_forma_canonica) {
  for (auto [entrada, escrito] : {
           Caso{"192.0.2.10", "192.0.2.10"},
           Caso{"0.0.0.0", "0.0.0.0"},
           Caso{"255.255.255.255", "255.255.255.255"},
           Caso{"::", "::"},
           Caso{"::1", "::1"},
           Caso{"0:0:0:0:0:0:0:1", "::1"},
           Caso{"0::", "::"},
           Caso{"2001:DB8:0:0:0:0:2:1", "2001:db8::2:1"},
           Caso{"2001:0db8:0000:0000:0000:0000:0002:0001", "2001:db8::2:1"},
           Caso{"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
           Caso{"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},           // the longest run
           Caso{"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // the first of equal runs
           Caso{"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
           Caso{"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
           Caso{"fd00::5", "fd00::5"},
           Caso{"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
           Caso{"::FFFF:0102:0304", "::ffff:1.2.3.4"},
           Caso{"::1.2.3.4", "::102:304"},  // compatible, not mapped: hexadecimal
           Caso{"::102:304", "::102:304"},
           Caso{"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
           Caso{"", ""},
           Caso{"localhost", ""},
           Caso{"256.0.0.1", ""},
           Caso{"01.2.3.4", ""},
           Caso{"1.2.3", ""},
           Caso{"1.2.3.4.5", ""},
           Caso{"1..3.4", ""},
           Caso{" 1.2.3.4", ""},
           Caso{"1.2.3.4 ", ""},
           Caso{"203.0.113.5:80", ""},
           Caso{"[::1]", ""},
           Caso{"fe80::1%1", ""},
           Caso{"1::2::3", ""},
           Caso{":::", ""},
           Caso{":1::", ""},
           Caso{"1:2:3:4:5:6:7:8:9", ""},
           Caso{"1:2:3:4:5:6:7", ""},
           Caso{"1:2:3:4:5:6:7:8::", ""},
           Caso{"12345::", ""},
           Caso{"g::", ""},
           Caso{"1.2.3.4::", ""},
           Caso{"::ffff:1.2.3.04", ""},
           Caso{"::1.2.3.4:5", ""},
       }) {
    auto ip = EnderecoIp::from_str(entrada);
    if (escrito.empty()) {
      EXPECT_FALSE(ip) << entrada;
      continue;
    }
    ASSERT_TRUE(ip) << entrada;
    EXPECT_EQ(ip->para_texto(), escrito) << entrada;
    EXPECT_EQ(EnderecoIp::from_str(ip->para_texto()), ip) << entrada;
  }
}

TEST(EnderecoSocket, le_e_escreve_com_porta_e_zona) {
  for (auto [entrada, escrito] : {
           Caso{"192.0.2.10:50000", "192.0.2.10:50000"},
           Caso{"1.2.3.4:0", "1.2.3.4:0"},
           Caso{"1.2.3.4:65535", "1.2.3.4:65535"},
           Caso{"[fd00::1]:50000", "[fd00::1]:50000"},
           Caso{"[FD00:0::1]:443", "[fd00::1]:443"},
           Caso{"[fe80::1%3]:80", "[fe80::1%3]:80"},
           Caso{"[fe80::1%4294967295]:80", "[fe80::1%4294967295]:80"},
           Caso{"[fe80::1%0]:80", "[fe80::1]:80"},
           Caso{"[::ffff:1.2.3.4]:80", "[::ffff:1.2.3.4]:80"},
           Caso{"[::]:1", "[::]:1"},
           Caso{"1.2.3.4", ""},
           Caso{"localhost:443", ""},
           Caso{"1.2.3.4:65536", ""},
           Caso{"1.2.3.4:", ""},
           Caso{"1.2.3.4:-1", ""},
           Caso{"1.2.3.4:+80", ""},
           Caso{"1.2.3.4:80 ", ""},
           Caso{" 1.2.3.4:80", ""},
           Caso{"1.2.3.4:80\n", ""},
           Caso{"1.2.3.4%1:80", ""},
           Caso{"[1.2.3.4]:80", ""},
           Caso{"[::1]", ""},
           Caso{"[::1]:", ""},
           Caso{"[::1]80", ""},
           Caso{"::1:80", ""},
           Caso{"[::1%]:80", ""},
           Caso{"[::1%x]:80", ""},
           Caso{"[::1%4294967296]:80", ""},
           Caso{"[::1:80", ""},
       }) {
    auto s = EnderecoSocket::from_str(entrada);
    if (escrito.empty()) {
      EXPECT_FALSE(s) << entrada;
      continue;
    }
    ASSERT_TRUE(s) << entrada;
    EXPECT_EQ(s->para_texto(), escrito) << entrada;
    EXPECT_EQ(EnderecoSocket::from_str(s->para_texto()), s) << entrada;
  }
}

TEST(EnderecoSocket, guarda_endereco_porta_e_zona) {
  auto s = *EnderecoSocket::from_str("[fe80::a%7]:9");
  EXPECT_FALSE(s.ip.eh_v4());
  EXPECT_EQ(s.porta, 9);
  EXPECT_EQ(s.zona, 7u);
  EXPECT_EQ(s.ip, *EnderecoIp::from_str("fe80::a"));
  auto v4 = *EnderecoSocket::from_str("203.0.113.7:50000");
  EXPECT_TRUE(v4.ip.eh_v4());
  EXPECT_EQ(v4.ip.octetos_v4(), (std::array<std::uint8_t, 4>{203, 0, 113, 7}));
  // The IPv4 address and its mapped IPv6 form are different addresses.
  EXPECT_NE(*EnderecoIp::from_str("1.2.3.4"), *EnderecoIp::from_str("::ffff:1.2.3.4"));
}

TEST(Endereco, formas_json_e_seus_erros) {
  EXPECT_EQ(json::escrever_texto(*EnderecoSocket::from_str("[fd00::1]:5")), R"("[fd00::1]:5")");
  EXPECT_EQ(json::escrever_texto(*EnderecoIp::from_str("fd00::5")), R"("fd00::5")");
  struct Erro {
    std::string_view entrada;
    std::string_view mensagem;
    bool ip;
  };
  for (auto [entrada, mensagem, ip] : {
           Erro{R"("localhost:443")", "invalid socket address syntax", false},
           Erro{R"(" 1.2.3.4:5")", "invalid socket address syntax", false},
           Erro{"5", "invalid type: integer `5`, expected socket address", false},
           Erro{"null", "invalid type: null, expected socket address", false},
           Erro{R"("203.0.113.5:80")", "invalid IP address syntax", true},
           Erro{"[1,2,3,4]", "invalid type: sequence, expected IP address", true},
       }) {
    auto erro = [](auto r) { return r ? std::string() : r.error().mensagem; };
    EXPECT_EQ(ip ? erro(json::ler_texto<EnderecoIp>(entrada)) : erro(json::ler_texto<EnderecoSocket>(entrada)),
              mensagem)
        << entrada;
  }
}

}  // namespace
}  // namespace qor::proto

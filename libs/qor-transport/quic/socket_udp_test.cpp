#include "qor-transport/quic/socket_udp.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"

namespace qor::transport {
namespace {

// Whether this machine opens an IPv6 socket at all (some CI machines do not).
bool ha_ipv6() {
  int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

TEST(SocketUdp, dupla_pilha_com_buffers_registrados_no_log) {
  const bool ipv6 = ha_ipv6();
  boost::asio::io_context io;
  std::vector<std::string> linhas;
  auto s = [&] {
    qor::testes::CapturaDeLog captura("info");
    auto r = criar_socket_udp(io.get_executor());
    linhas = captura.linhas();
    return r;
  }();
  ASSERT_TRUE(s) << s.error().texto();
  auto local = (*s)->endereco_local();
  ASSERT_TRUE(local);
  EXPECT_EQ(local->eh_ipv6(), ipv6);
  EXPECT_NE(local->porta(), 0);
  // Without IPv6 a warning says so first.
  ASSERT_EQ(linhas.size(), ipv6 ? 1u : 2u);
  if (!ipv6) {
    EXPECT_NE(linhas[0].find("sem socket IPv6 nesta máquina"), std::string::npos) << linhas[0];
  }
  EXPECT_NE(linhas.back().find("INFO qor_transport::quic: buffers do socket QUIC (o CONCEDIDO pelo sistema, não o "
                               "pedido) recepcao_kb="),
            std::string::npos)
      << linhas.back();
  EXPECT_NE(linhas.back().find(" pedido_kb=8192"), std::string::npos) << linhas.back();

  // An IPv4 target becomes its IPv4-mapped form on a dual-stack socket; an
  // IPv6 target never changes; an IPv4 socket changes nothing.
  auto v4 = *EnderecoSocket::de_texto("198.51.100.7:3478");
  auto mapeado = endereco_para_o_socket(**s, v4);
  EXPECT_EQ(mapeado, ipv6 ? *EnderecoSocket::de_texto("[::ffff:198.51.100.7]:3478") : v4);
  if (ipv6) {
    auto v6 = *EnderecoSocket::de_texto("[2001:db8::1]:9");
    EXPECT_EQ(endereco_para_o_socket(**s, v6), v6);
  }
  EXPECT_EQ(endereco_para_o_local(*EnderecoSocket::de_texto("0.0.0.0:5000"), v4), v4);
}

TEST(SocketUdp, enderecos_locais_deixam_de_fora_o_loopback) {
  // Probing towards loopback makes the system pick loopback sources, which
  // are never offered as candidates.
  AlvosDeSondagem loopback{*EnderecoSocket::de_texto("127.0.0.1:80"), *EnderecoSocket::de_texto("[::1]:80")};
  EXPECT_TRUE(enderecos_locais(4000, loopback).empty());
}

TEST(EnderecoSocket, texto_ida_e_volta_e_igualdade) {
  for (const char* t : {"127.0.0.1:1", "[::1]:65535", "[::ffff:10.0.0.1]:80"}) {
    auto e = EnderecoSocket::de_texto(t);
    ASSERT_TRUE(e) << t;
    EXPECT_EQ(e->para_texto(), t);
  }
  for (const char* t : {"127.0.0.1", "1.2.3.4:70000", "[::1:80", "x:1", "1.2.3.4:"}) EXPECT_FALSE(EnderecoSocket::de_texto(t)) << t;
  EXPECT_FALSE(*EnderecoSocket::de_texto("1.2.3.4:5") == *EnderecoSocket::de_texto("1.2.3.4:6"));
}

}  // namespace
}  // namespace qor::transport

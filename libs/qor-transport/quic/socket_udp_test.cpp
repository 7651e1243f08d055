#include "qor-transport/quic/socket_udp.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include <boost/asio/io_context.hpp>

#include "qor-base/log.hpp"

namespace qor::transport {
namespace {

TEST(SocketUdp, dupla_pilha_com_buffers_registrados_no_log) {
  std::mutex m;
  std::vector<std::string> linhas;
  log::instalar_em_funcao(*log::Filtro::ler("info"), [&](std::string_view l) {
    std::lock_guard g(m);
    linhas.emplace_back(l);
  });
  boost::asio::io_context io;
  auto s = criar_socket_udp(io.get_executor());
  log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {});
  ASSERT_TRUE(s);
  auto local = (*s)->endereco_local();
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->eh_ipv6());
  EXPECT_NE(local->porta(), 0);
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find("INFO qor_transport::quic: buffers do socket QUIC (o CONCEDIDO pelo sistema, não o pedido) "
                           "recepcao_kb="),
            std::string::npos)
      << linhas[0];
  EXPECT_NE(linhas[0].find(" pedido_kb=8192"), std::string::npos) << linhas[0];

  // An IPv4 target becomes its IPv4-mapped form on a dual-stack socket; an
  // IPv6 target never changes; an IPv4 socket changes nothing.
  auto v4 = *EnderecoSocket::de_texto("198.51.100.7:3478");
  auto mapeado = endereco_para_o_socket(**s, v4);
  EXPECT_EQ(mapeado, *EnderecoSocket::de_texto("[::ffff:198.51.100.7]:3478"));
  auto v6 = *EnderecoSocket::de_texto("[2001:db8::1]:9");
  EXPECT_EQ(endereco_para_o_socket(**s, v6), v6);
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

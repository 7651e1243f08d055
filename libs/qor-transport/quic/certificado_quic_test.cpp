#include "qor-transport/quic/certificado_quic.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "qor-transport/quic/config_quic.hpp"

namespace qor::transport {
namespace {

TEST(Certificado, fingerprints_de_103_caracteres_diferentes_a_cada_geracao) {
  auto a = gerar_certificado();
  auto b = gerar_certificado();
  ASSERT_TRUE(a && b);
  auto fa = fingerprint_do_certificado(a->der), fb = fingerprint_do_certificado(b->der);
  EXPECT_EQ(fa.size(), 103u);
  EXPECT_TRUE(fa.starts_with("sha-256 "));
  for (std::size_t i = 8; i < fa.size(); ++i) {
    if ((i - 8) % 3 == 2)
      EXPECT_EQ(fa[i], ':');
    else
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(fa[i])) || (fa[i] >= 'A' && fa[i] <= 'F')) << fa;
  }
  EXPECT_NE(fa, fb);
  EXPECT_EQ(a->chave_pkcs8_der.texto_de_depuracao(), "<redigida>");
  // A known digest: SHA-256 of the empty input.
  EXPECT_EQ(fingerprint_do_certificado({}),
            "sha-256 E3:B0:C4:42:98:FC:1C:14:9A:FB:F4:C8:99:6F:B9:24:27:AE:41:E4:64:9B:93:4C:A4:95:99:1B:78:52:B8:55");
}

TEST(Certificado, uma_chave_que_nao_e_a_do_certificado_e_recusada) {
  // A peer must hold the key of the certificate it shows: GnuTLS refuses to
  // present a certificate with someone else's key, and checks the handshake
  // signature against the presented certificate on the other side.
  auto a = gerar_certificado();
  auto b = gerar_certificado();
  ASSERT_TRUE(a && b);
  Certificado misturado{a->der, std::move(b->chave_pkcs8_der)};
  auto c = config_cliente_quic_com(std::move(misturado));
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().texto().starts_with("erro do QUIC: cert do cliente: ")) << c.error().texto();
}

}  // namespace
}  // namespace qor::transport

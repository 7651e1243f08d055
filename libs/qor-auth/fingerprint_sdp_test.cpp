/*
 * Checks which descriptions yield a fingerprint and which are refused, and with what text. The
 * table runs each description through the parser and compares either the value or the full error
 * text; a second test pins the count that the error reports.
 */
#include "qor-auth/fingerprint_sdp.hpp"

#include <gtest/gtest.h>

namespace qor::auth {
namespace {

// Already in lower case, because the parser returns the folded value even when the input has
// capitals.
constexpr std::string_view kValor = "sha-256 ab:cd:ef:01";

TEST(FingerprintDaSdp, uma_impressao_digital_por_descricao) {
  struct Caso {
    std::string nome;
    std::string sdp;
    std::string esperado;  // the value, or the error text
    bool ok;
  };
  const std::string sem_linha = "handshake inválido: SDP sem linha a=fingerprint";
  // The X, Y, X row shares this text: the repeated X adds nothing, so the count stays at 2.
  const std::string duas = "handshake inválido: SDP com 2 impressões digitais diferentes; é assim que um "
                           "intermediário tenta se pôr no meio";
  // The rows vary line endings, surrounding blanks, letter case and repetition; the name of the
  // row is printed when an expectation fails.
  for (const auto& c : {
           Caso{"sessão e duas mídias",
                "v=0\r\na=fingerprint:sha-256 AB:CD:EF:01\r\nm=audio 9\r\na=fingerprint:sha-256 AB:CD:EF:01\r\n"
                "m=video 9\r\na=fingerprint:sha-256 AB:CD:EF:01\r\n",
                std::string(kValor), true},
           Caso{"só a caixa dos dígitos difere", "a=fingerprint:sha-256 ab:cd:ef:01\na=fingerprint:SHA-256 AB:CD:EF:01",
                std::string(kValor), true},
           Caso{"espaços ao redor e última linha sem fim", "v=0\n  a=fingerprint:  sha-256 ab:cd:ef:01 \t",
                std::string(kValor), true},
           Caso{"prefixo em maiúsculas não conta", "v=0\r\nA=FINGERPRINT:sha-256 AB:CD\r\n", sem_linha, false},
           Caso{"nenhuma linha", "v=0\r\nm=audio 9\r\n", sem_linha, false},
           Caso{"vazia", "", sem_linha, false},
           Caso{"X, Y, X", "a=fingerprint:X\na=fingerprint:Y\na=fingerprint:X\n", duas, false},
           Caso{"X e Y", "a=fingerprint:X\r\na=fingerprint:Y\r\n", duas, false},
       }) {
    auto r = fingerprint_da_sdp(c.sdp);
    // Fatal on a mismatch, since the branches below read the value or the error and need the
    // result to hold the expected one.
    ASSERT_EQ(r.has_value(), c.ok) << c.nome;
    if (c.ok) {
      EXPECT_EQ(*r, c.esperado) << c.nome;
    } else {
      EXPECT_EQ(r.error().tipo, AuthError::Tipo::Invalido) << c.nome;
      EXPECT_EQ(r.error().texto(), c.esperado) << c.nome;
    }
  }
}

TEST(FingerprintDaSdp, conta_os_valores_distintos) {
  // Four lines but three values: the final y folds to the same text as Y.
  auto r = fingerprint_da_sdp("a=fingerprint:X\na=fingerprint:Y\na=fingerprint:Z\na=fingerprint:y\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detalhe,
            "SDP com 3 impressões digitais diferentes; é assim que um intermediário tenta se pôr no meio");
}

}  // namespace
}  // namespace qor::auth

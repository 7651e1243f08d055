#include "qor-proto/relay_payload.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"

namespace qor::proto {
namespace {

RelayPayload payload(auto v) { return RelayPayload{std::move(v)}; }

TEST(RelayPayload, escrito_com_chaves_em_ordem_de_bytes_e_lido_de_volta) {
  using P = RelayPayload;
  struct Caso {
    RelayPayload p;
    std::string_view escrito;
  };
  std::vector<Caso> casos = {
      {payload(P::Offer{"s"}), R"({"kind":"offer","sdp":"s"})"},
      {payload(P::Answer{"s"}), R"({"kind":"answer","sdp":"s"})"},
      {payload(P::IceCandidate{"c", "0", 0}),
       R"({"candidate":"c","kind":"ice_candidate","sdp_m_line_index":0,"sdp_mid":"0"})"},
      {payload(P::IceCandidate{"c", {}, {}}),
       R"({"candidate":"c","kind":"ice_candidate","sdp_m_line_index":null,"sdp_mid":null})"},
      {payload(P::QuicEndpoint{
           {*EnderecoSocket::from_str("192.0.2.10:50000"), *EnderecoSocket::from_str("[fd00::1]:50000")}}),
       R"({"candidatos":["192.0.2.10:50000","[fd00::1]:50000"],"kind":"quic_endpoint"})"},
      {payload(P::QuicEndpoint{}), R"({"candidatos":[],"kind":"quic_endpoint"})"},
      {payload(P::PunchNow{0}), R"({"kind":"punch_now","round":0})"},
      {payload(P::PunchNow{4294967295u}), R"({"kind":"punch_now","round":4294967295})"},
      {payload(P::QuicDesistiu{}), R"({"kind":"quic_desistiu"})"},
  };
  for (const auto& [p, escrito] : casos) {
    auto valor = relay_para_valor(p);
    EXPECT_EQ(json::escrever_texto(valor), escrito);
    auto lido = relay_de_valor(valor);
    ASSERT_TRUE(lido) << escrito << ": " << lido.error().texto();
    EXPECT_EQ(*lido, p) << escrito;
  }
}

TEST(RelayPayload, leitura_de_um_valor_json) {
  using P = RelayPayload;
  struct Caso {
    std::string_view entrada;
    std::optional<RelayPayload> lido;
    std::string_view erro = "";
  };
  std::vector<Caso> casos = {
      {R"({"candidate":"c","kind":"ice_candidate"})", payload(P::IceCandidate{"c", {}, {}})},
      {R"({"sdp_mid":"a","kind":"ice_candidate","candidate":"c","sdp_m_line_index":65535})",
       payload(P::IceCandidate{"c", "a", 65535})},
      {R"({"candidate":"c","kind":"ice_candidate","sdp_m_line_index":65536})",
       {},
       "invalid value: integer `65536`, expected u16"},
      {R"({"kind":"ice_candidate","sdp_mid":"0"})", {}, "missing field `candidate`"},
      {R"({"extra":1,"kind":"quic_desistiu"})", payload(P::QuicDesistiu{})},
      {R"(["quic_desistiu"])", payload(P::QuicDesistiu{})},
      {R"(["quic_desistiu",1])", {}, "invalid length 1, expected 0 elements in sequence"},
      {R"({"candidatos":[],"kind":"quic_endpoint"})", payload(P::QuicEndpoint{})},
      {R"({"candidatos":["localhost:443"],"kind":"quic_endpoint"})", {}, "invalid socket address syntax"},
      {R"({"candidatos":["192.0.2.10"],"kind":"quic_endpoint"})", {}, "invalid socket address syntax"},
      {R"({"candidatos":[50000],"kind":"quic_endpoint"})",
       {},
       "invalid type: integer `50000`, expected socket address"},
      {R"({"kind":"quic_endpoint"})", {}, "missing field `candidatos`"},
      {R"({"kind":"punch_now","round":4294967296})", {}, "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind":"punch_now","round":-1})", {}, "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"punch_now"})", {}, "missing field `round`"},
      {"null", {}, "invalid type: null, expected internally tagged enum RelayPayload"},
      {R"("offer")", {}, "invalid type: string \"offer\", expected internally tagged enum RelayPayload"},
      {"7", {}, "invalid type: integer `7`, expected internally tagged enum RelayPayload"},
      {"true", {}, "invalid type: boolean `true`, expected internally tagged enum RelayPayload"},
      {R"(["offer","s"])", payload(P::Offer{"s"})},
      {R"(["offer"])", {}, "invalid length 0, expected struct variant RelayPayload::Offer with 1 element"},
      {R"(["ice_candidate","c"])",
       {},
       "invalid length 1, expected struct variant RelayPayload::IceCandidate with 3 elements"},
      {R"(["ice_candidate","c",null,null])", payload(P::IceCandidate{"c", {}, {}})},
      {R"({"kind":"offer","sdp":"a","sdp":"b"})", payload(P::Offer{"b"})},  // the JSON value kept the last
      {R"({"sdp":"s"})", {}, "missing field `kind`"},
      {R"({"kind":"Offer","sdp":"s"})",
       {},
       "unknown variant `Offer`, expected one of `offer`, `answer`, `ice_candidate`, `quic_endpoint`, `punch_now`, "
       "`quic_desistiu`"},
  };
  for (const auto& c : casos) {
    auto valor = json::ler_texto<json::Valor>(c.entrada);
    ASSERT_TRUE(valor) << c.entrada;
    auto r = relay_de_valor(*valor);
    if (c.lido) {
      ASSERT_TRUE(r) << c.entrada << ": " << r.error().texto();
      EXPECT_EQ(*r, *c.lido) << c.entrada;
    } else {
      ASSERT_FALSE(r) << c.entrada;
      EXPECT_EQ(r.error().mensagem, c.erro) << c.entrada;
    }
  }
}

TEST(RelayPayload, recebedor_avisa_e_descarta_o_que_nao_le) {
  qor::testes::CapturaDeLog captura("warn");
  auto bom = json::ler_texto<json::Valor>(R"({"kind":"punch_now","round":0})");
  EXPECT_EQ(receber_payload_de_relay(*bom), payload(RelayPayload::PunchNow{0}));
  EXPECT_TRUE(captura.linhas().empty());

  auto ruim = json::ler_texto<json::Valor>(R"({"kind":"punch_now","round":-1})");
  EXPECT_FALSE(receber_payload_de_relay(*ruim));
  auto linhas = captura.linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find(R"(WARN qor_transport::signaling: payload de relay incompatível; ignorando )"
                           R"(erro="invalid value: integer `-1`, expected u32")"),
            std::string::npos)
      << linhas[0];
}

}  // namespace
}  // namespace qor::proto

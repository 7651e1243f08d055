#include "qor-proto/client_message.hpp"

#include <gtest/gtest.h>

#include "qor-proto/testes/tabela_de_leitura.hpp"

#include <vector>

#include "qor-proto/relay_payload.hpp"

namespace qor::proto {
namespace {

using M = ClientMessage;
PeerId id(std::uint32_t v) { return *PeerId::novo(v); }
ClientMessage msg(auto v) { return ClientMessage{std::move(v)}; }

TEST(ClientMessage, cada_variante_escrita_exatamente_e_lida_de_volta) {
  struct Caso {
    ClientMessage m;
    std::string_view escrito;
  };
  auto ice = relay_para_valor(RelayPayload{RelayPayload::IceCandidate{"c", "0", 0}});
  auto quic =
      relay_para_valor(RelayPayload{RelayPayload::QuicEndpoint{{*EnderecoSocket::from_str("192.0.2.10:50000")}}});
  std::vector<Caso> casos = {
      {msg(M::Hello{1, {}, {}, true}), R"({"type":"hello","protocol_version":1,"desired_id":null,"retomada":true})"},
      {msg(M::Hello{1, id(123456789), TextoSecreto("tk"), true}),
       R"({"type":"hello","protocol_version":1,"desired_id":"123456789","token":"tk","retomada":true})"},
      {msg(M::Hello{2, {}, {}, false}), R"({"type":"hello","protocol_version":2,"desired_id":null})"},
      {msg(M::Connect{id(987654321), {}, {}}), R"({"type":"connect","target":"987654321"})"},
      {msg(M::Connect{id(987654321), {TransportKind::Quic, TransportKind::Webrtc}, {CodecKind::Vp8, CodecKind::H264}}),
       R"({"type":"connect","target":"987654321","transportes":["quic","webrtc"],"codecs":["vp8","h264"]})"},
      {msg(M::Relay{{7}, ice}),
       R"({"type":"relay","session":7,"payload":{"candidate":"c","kind":"ice_candidate","sdp_m_line_index":0,"sdp_mid":"0"}})"},
      {msg(M::Relay{{7}, quic}),
       R"({"type":"relay","session":7,"payload":{"candidatos":["192.0.2.10:50000"],"kind":"quic_endpoint"}})"},
      {msg(M::Respond{{7}, true}), R"({"type":"respond","session":7,"accepted":true})"},
      {msg(M::Resume{{7}, TextoSecreto("00112233445566778899aabbccddeeff")}),
       R"({"type":"resume","session":7,"token":"00112233445566778899aabbccddeeff"})"},
      {msg(M::Disconnect{{18446744073709551615u}}), R"({"type":"disconnect","session":18446744073709551615})"},
      {msg(M::Ping{}), R"({"type":"ping"})"},
      {msg(M::Login{"a@b.c", TextoSecreto("s"), {}}), R"({"type":"login","email":"a@b.c","senha":"s"})"},
      {msg(M::Login{"a@b.c", TextoSecreto("s"), "pc"}),
       R"({"type":"login","email":"a@b.c","senha":"s","maquina":"pc"})"},
      {msg(M::Enroll{TextoSecreto("t"), "pc"}), R"({"type":"enroll","token":"t","maquina":"pc"})"},
      {msg(M::Presence{{id(123456789), id(987654321)}}), R"({"type":"presence","targets":["123456789","987654321"]})"},
      {msg(M::Presence{}), R"({"type":"presence","targets":[]})"},
  };
  for (const auto& [m, escrito] : casos) {
    EXPECT_EQ(escrever_client_message(m), escrito);
    auto lido = ler_client_message(escrito);
    ASSERT_TRUE(lido) << escrito << ": " << lido.error().texto();
    EXPECT_EQ(*lido, m) << escrito;
    EXPECT_EQ(escrever_client_message(*lido), escrito);
  }
}

TEST(ClientMessage, leitura_do_servidor) {
  struct Caso {
    std::string_view entrada;
    std::optional<ClientMessage> lido;
    std::string_view erro = "";
  };
  std::vector<Caso> casos = {
      {R"({"type":"hello","protocol_version":1})", msg(M::Hello{1, {}, {}, false})},
      {R"({"protocol_version":1,"retomada":false,"desired_id":null,"type":"hello"})", msg(M::Hello{1, {}, {}, false})},
      {R"({"type":"hello","protocol_version":1,"token":null})", msg(M::Hello{1, {}, {}, false})},
      {R"({"type":"hello","protocol_version":2})", msg(M::Hello{2, {}, {}, false})},
      {R"({"type":"hello"})", {}, "missing field `protocol_version`"},
      {R"({"type":"hello","protocol_version":70000})", {}, "invalid value: integer `70000`, expected u16"},
      {R"({"type":"hello","protocol_version":-1})", {}, "invalid value: integer `-1`, expected u16"},
      {R"({"type":"hello","protocol_version":1,"retomada":null})", {}, "invalid type: null, expected a boolean"},
      {R"({"type":"hello","protocol_version":1,"desired_id":"12"})",
       {},
       R"(ID de peer deve ter 9 dígitos, recebido "12")"},
      {R"(["hello",1])", msg(M::Hello{1, {}, {}, false})},
      {R"({"type":"connect","target":"987654321","transportes":[],"codecs":[]})",
       msg(M::Connect{id(987654321), {}, {}})},
      {R"({"type":"connect","target":"987654321","codecs":null})", {}, "invalid type: null, expected a sequence"},
      {R"({"type":"connect"})", {}, "missing field `target`"},
      {R"(["connect"])", {}, "invalid length 0, expected struct variant ClientMessage::Connect with 3 elements"},
      {R"({"type":"login","email":"a","senha":"s","maquina":null})", msg(M::Login{"a", TextoSecreto("s"), {}})},
      {R"({"type":"enroll","token":"t"})", {}, "missing field `maquina`"},
      {R"({"type":"ping","session":3,"x":[1,{"y":null}]})", msg(M::Ping{})},
      {R"(["ping"])", msg(M::Ping{})},
      {R"(["ping",1])", {}, "invalid length 1, expected 0 elements in sequence"},
      {R"({"type":"relay","session":1,"payload":5})", msg(M::Relay{{1}, json::Valor{std::uint64_t{5}}})},
      {R"({"type":"relay","session":1,"payload":"s"})", msg(M::Relay{{1}, json::Valor{std::string("s")}})},
      {R"({"type":"relay","session":1,"payload":[1]})",
       msg(M::Relay{{1}, json::Valor{json::Valor::Lista{json::Valor{std::uint64_t{1}}}}})},
      {R"({"type":"relay","session":1,"payload":null})", msg(M::Relay{{1}, json::Valor{}})},
      {R"({"type":"relay","session":1})", {}, "missing field `payload`"},
      {R"({"type":"disconnect","session":"7"})", {}, "invalid type: string \"7\", expected u64"},
      {R"({"type":"disconnect","session":-1})", {}, "invalid value: integer `-1`, expected u64"},
      {R"({"type":"disconnect","session":7.0})", {}, "invalid type: floating point `7.0`, expected u64"},
      {R"({"type":"presence"})", {}, "missing field `targets`"},
      {R"({"type":"resume","session":7})", {}, "missing field `token`"},
      {R"({"type":"Hello","protocol_version":1})",
       {},
       "unknown variant `Hello`, expected one of `hello`, `connect`, `relay`, `respond`, `resume`, `disconnect`, "
       "`ping`, "
       "`login`, `enroll`, `presence`"},
      {R"({"protocol_version":1})", {}, "missing field `type`"},
      {R"({"Type":"ping"})", {}, "missing field `type`"},
      {R"({"type":"ping","type":"ping"})", {}, "duplicate field `type`"},
      {"5", {}, "invalid type: integer `5`, expected internally tagged enum ClientMessage"},
      {"{\"type\":\"ping\"}\n", msg(M::Ping{})},
      {R"({"type":"ping"} {"type":"ping"})", {}, "trailing characters"},
  };
  teste::conferir_leituras(casos, [](std::string_view e) { return ler_client_message(e); });
}

TEST(ClientMessage, nome_do_tipo_para_o_limite_de_taxa) {
  EXPECT_EQ(nome_do_tipo(msg(M::Hello{})), "Hello");
  EXPECT_EQ(nome_do_tipo(msg(M::Ping{})), "Ping");
  EXPECT_EQ(nome_do_tipo(msg(M::Presence{})), "Presence");
}

}  // namespace
}  // namespace qor::proto

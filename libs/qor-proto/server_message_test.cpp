/*
 * Pins the signalling wire format down to the exact bytes. The first test writes each kind of
 * message, compares the text, reads it back and writes it again. The second feeds the reader
 * hand-written input, both valid and refused, and expects either a message or an exact error text.
 * The last two cover the neighbours: the server's refusals as they appear on the wire, and the
 * text form of the relay token. The small helpers at the top build valid values, so that each case
 * states only what it is about.
 */
#include "qor-proto/server_message.hpp"

#include <gtest/gtest.h>

#include "qor-proto/testes/tabela_de_leitura.hpp"

#include <vector>

#include "qor-proto/client_message.hpp"
#include "qor-proto/erros_do_servidor.hpp"
#include "qor-proto/relay_payload.hpp"
#include "qor-proto/token_de_relay.hpp"

namespace qor::proto {
namespace {

using M = ServerMessage;
// Dereferences without a check, so v must be a valid nine-digit id such as 123456789.
PeerId id(std::uint32_t v) { return *PeerId::novo(v); }
// As with id, the text must parse; an IPv6 address needs its brackets, as in "[fd00::10]:40000".
EnderecoSocket sock(std::string_view t) { return *EnderecoSocket::from_str(t); }
// Takes any alternative by value and moves it into the variant, so the tables below can name just
// the inner struct.
ServerMessage msg(auto v) { return ServerMessage{std::move(v)}; }

// Filled by position, so a member added to or moved within Welcome must be matched here. The
// values are those a reader produces when only the three required keys are present, which lets the
// reading test reuse it as the expected result.
M::Welcome welcome_minimo() { return {1, id(123456789), {}, {}, {}, {}, false, {}, {}, false, false}; }

// Session 7 from 987654321 with the other seven members empty or false, again by position. It
// equals what the reader builds from "session" and "from" alone.
M::ConnectionRequest pedido_minimo() { return {{7}, id(987654321), {}, {}, {}, {}, false, {}, {}}; }

// The expected texts are whole messages, so a change in key order, spacing or the omission of a
// field fails here.
TEST(ServerMessage, cada_variante_escrita_exatamente_e_lida_de_volta) {
  struct Caso {
    ServerMessage m;
    std::string_view escrito;
  };
  // Each fuller welcome starts as a copy of the one before: minimal, then with addresses, then
  // complete.
  auto com_rendezvous = welcome_minimo();
  com_rendezvous.rendezvous = sock("192.0.2.10:40000");
  com_rendezvous.rendezvous_v6 = sock("[fd00::10]:40000");
  com_rendezvous.relay = sock("192.0.2.10:40001");
  com_rendezvous.presenca = true;
  // Copied after the addresses and presenca are set, so completo carries them as well; copying
  // earlier would drop them from its expected text.
  auto completo = com_rendezvous;
  // The first server has only urls and is written as {"urls":["stun:s"]}; the second shows that
  // username and credential appear once they are set.
  completo.ice_servers = {IceServer{{"stun:s"}, {}, {}}, IceServer{{"turn:t"}, "u", TextoSecreto("c")}};
  completo.organizacao = "Org";
  // By position, the first and last flags are true: somente_visualizacao and so_da_organizacao.
  // Setting the two ends would reveal flags written in the wrong order.
  completo.politicas = Politicas{true, false, false, false, false, true};
  completo.exige_conta = true;
  completo.autenticado = true;
  // Sets every member. Politicas{} is present though all its flags are false, so the expected text
  // holds the whole object: what is omitted depends on the optional being empty, not on its
  // contents.
  auto pedido_completo = M::ConnectionRequest{{7},
                                              id(987654321),
                                              *EnderecoIp::from_str("203.0.113.5"),
                                              {TransportKind::Quic, TransportKind::Webrtc},
                                              {CodecKind::H264},
                                              Politicas{},
                                              true,
                                              TextoSecreto("0011223344556677"),
                                              TextoSecreto("00112233445566778899aabbccddeeff")};
  // Relay carries a generic JSON value, so the typed payload is converted first; PunchNow with
  // round 2 becomes {"kind":"punch_now","round":2}.
  auto punch = relay_para_valor(RelayPayload{RelayPayload::PunchNow{2}});
  // Pairs that differ in one respect show what is left out and what is not. Resumed without a
  // token drops "relay_token", while the minimal request keeps "from_addr" as null. An empty
  // Presence still writes "online":[], and a false "accepted" or "gestor" is written too. The
  // suspension uses the largest u64, which would lose digits if it passed through a double.
  std::vector<Caso> casos = {
      {msg(welcome_minimo()), R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":[]})"},
      {msg(com_rendezvous),
       R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":[],)"
       R"("rendezvous":"192.0.2.10:40000","rendezvous_v6":"[fd00::10]:40000","relay":"192.0.2.10:40001","presenca":true})"},
      {msg(completo),
       R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":[{"urls":["stun:s"]},)"
       R"({"urls":["turn:t"],"username":"u","credential":"c"}],"rendezvous":"192.0.2.10:40000",)"
       R"("rendezvous_v6":"[fd00::10]:40000","relay":"192.0.2.10:40001","presenca":true,"organizacao":"Org",)"
       R"("politicas":{"somente_visualizacao":true,"exigir_aprovacao":false,"proibir_arquivos":false,)"
       R"("proibir_clipboard":false,"proibir_audio":false,"so_da_organizacao":true},"exige_conta":true,"autenticado":true})"},
      {msg(pedido_minimo()), R"({"type":"connection_request","session":7,"from":"987654321","from_addr":null})"},
      {msg(pedido_completo),
       R"({"type":"connection_request","session":7,"from":"987654321","from_addr":"203.0.113.5",)"
       R"("transportes":["quic","webrtc"],"codecs":["h264"],"politicas":{"somente_visualizacao":false,)"
       R"("exigir_aprovacao":false,"proibir_arquivos":false,"proibir_clipboard":false,"proibir_audio":false,)"
       R"("so_da_organizacao":false},"mesma_organizacao":true,"relay_token":"0011223344556677",)"
       R"("retomada":"00112233445566778899aabbccddeeff"})"},
      {msg(M::ConnectionResponse{{7}, false, {}, {}}),
       R"({"type":"connection_response","session":7,"accepted":false})"},
      {msg(M::ConnectionResponse{{7}, true, TextoSecreto("0011223344556677"), TextoSecreto("ff")}),
       R"({"type":"connection_response","session":7,"accepted":true,"relay_token":"0011223344556677","retomada":"ff"})"},
      {msg(M::Relay{{4}, punch}), R"({"type":"relay","session":4,"payload":{"kind":"punch_now","round":2}})"},
      {msg(M::SessionClosed{{7}, CloseReason::PeerGone}),
       R"({"type":"session_closed","session":7,"reason":"peer_gone"})"},
      {msg(M::SessionSuspended{{7}, 18446744073709551615u}),
       R"({"type":"session_suspended","session":7,"segundos":18446744073709551615})"},
      {msg(M::Resumed{{7}, TextoSecreto("0011223344556677"), id(123456789)}),
       R"({"type":"resumed","session":7,"relay_token":"0011223344556677","outro":"123456789"})"},
      {msg(M::Resumed{{7}, {}, id(123456789)}), R"({"type":"resumed","session":7,"outro":"123456789"})"},
      {msg(M::PeerResumed{{7}, id(123456789)}), R"({"type":"peer_resumed","session":7,"outro":"123456789"})"},
      {msg(M::LoginOk{TextoSecreto("t"), "Ana", "Org", false}),
       R"({"type":"login_ok","token":"t","nome":"Ana","organizacao":"Org","gestor":false})"},
      {msg(M::Implantada{"Org"}), R"({"type":"implantada","organizacao":"Org"})"},
      {msg(M::Presence{}), R"({"type":"presence","online":[]})"},
      {msg(M::Presence{{id(123456789)}}), R"({"type":"presence","online":["123456789"]})"},
      {msg(M::Error{ErrorCode::PeerOffline, "peer não está online"}),
       R"({"type":"error","code":"peer_offline","detail":"peer não está online"})"},
      {msg(M::Pong{}), R"({"type":"pong"})"},
  };
  for (const auto& [m, escrito] : casos) {
    EXPECT_EQ(escrever_server_message(m), escrito);
    auto lido = ler_server_message(escrito);
    // Must be an ASSERT: the next lines dereference lido, which holds no message if the read
    // failed.
    ASSERT_TRUE(lido) << escrito << ": " << lido.error().texto();
    EXPECT_EQ(*lido, m) << escrito;
    // Writing the message that was read must give the same text again, so the round trip is stable
    // in both directions.
    EXPECT_EQ(escrever_server_message(*lido), escrito);
  }
}

// Covers input the writer would not produce: missing, reordered or extra keys, nulls, the array
// form, values out of range and unknown names.
TEST(ServerMessage, leitura_do_cliente) {
  struct Caso {
    std::string_view entrada;
    // Empty marks an input that must be refused, with erro giving the expected error text.
    // Accepted cases set this and leave erro at its default.
    std::optional<ServerMessage> lido;
    std::string_view erro = "";
  };
  // The same request with an IPv4 and then an IPv6 address: both read from one key, without a port
  // and, for IPv6, without brackets.
  auto com_v4 = pedido_minimo();
  com_v4.from_addr = EnderecoIp::from_str("203.0.113.5");
  auto com_v6 = pedido_minimo();
  com_v6.from_addr = EnderecoIp::from_str("fd00::5");
  // The largest version a u16 can hold; the case after it sends 65536 and must fail.
  auto v65535 = welcome_minimo();
  v65535.protocol_version = 65535;
  // Lists "kind" first, while the relay case that uses it sends "round" first. Their equality
  // shows that key order inside a payload does not matter.
  auto punch = json::ler_texto<json::Valor>(R"({"kind":"punch_now","round":2})");
  // Null is fine for an optional such as "rendezvous", but not for the flag "presenca" or the list
  // "ice_servers". In the array form the reported length leaves out the tag:
  // ["welcome",1,"123456789"] has length 2, one short of the required three, though the text names
  // all 11 fields. ["resumed",7,"987654321"] fails because the token's place must be filled, with
  // null if need be. An enum may also come as an object with one null member, so
  // {"requested":null} reads as Requested. An unknown error code becomes Desconhecido, but an
  // unknown close reason is refused.
  std::vector<Caso> casos = {
      {R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":[]})", msg(welcome_minimo())},
      {R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789"})", {}, "missing field `ice_servers`"},
      {R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":null})",
       {},
       "invalid type: null, expected a sequence"},
      {R"({"type":"welcome","protocol_version":65535,"assigned_id":"123456789","ice_servers":[]})", msg(v65535)},
      {R"({"type":"welcome","protocol_version":65536,"assigned_id":"123456789","ice_servers":[]})",
       {},
       "invalid value: integer `65536`, expected u16"},
      {R"({"type":"welcome","protocol_version":-1,"assigned_id":"123456789","ice_servers":[]})",
       {},
       "invalid value: integer `-1`, expected u16"},
      {R"({"type":"welcome","protocol_version":1.0,"assigned_id":"123456789","ice_servers":[]})",
       {},
       "invalid type: floating point `1.0`, expected u16"},
      {R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":[],"presenca":null})",
       {},
       "invalid type: null, expected a boolean"},
      {R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":[],"rendezvous":null,)"
       R"("relay":null,"organizacao":null,"politicas":null})",
       msg(welcome_minimo())},
      {R"({"type":"welcome","protocol_version":1,"assigned_id":"123456789","ice_servers":[],"rendezvous":"localhost:443"})",
       {},
       "invalid socket address syntax"},
      {R"(["welcome",1,"123456789",[]])", msg(welcome_minimo())},
      {R"(["welcome",1,"123456789"])",
       {},
       "invalid length 2, expected struct variant ServerMessage::Welcome with 11 elements"},
      {R"({"type":"connection_request","session":7,"from":"987654321"})", msg(pedido_minimo())},
      {R"({"from":"987654321","session":7,"type":"connection_request"})", msg(pedido_minimo())},
      {R"({"type":"connection_request","session":7,"from":"987654321","from_addr":"203.0.113.5"})", msg(com_v4)},
      {R"({"type":"connection_request","session":7,"from":"987654321","from_addr":"fd00::5"})", msg(com_v6)},
      {R"({"type":"connection_request","session":7,"from":"987654321","from_addr":"203.0.113.5:80"})",
       {},
       "invalid IP address syntax"},
      {R"(["connection_request",7,"987654321"])", msg(pedido_minimo())},
      {R"(["connection_request",7])",
       {},
       "invalid length 1, expected struct variant ServerMessage::ConnectionRequest with 9 elements"},
      {R"(["resumed",7,null,"987654321"])", msg(M::Resumed{{7}, {}, id(987654321)})},
      {R"(["resumed",7,"987654321"])",
       {},
       "invalid length 2, expected struct variant ServerMessage::Resumed with 3 elements"},
      {R"({"type":"relay","session":4,"payload":{"round":2,"kind":"punch_now"}})", msg(M::Relay{{4}, *punch})},
      {R"({"type":"relay","session":4,"payload":null})", msg(M::Relay{{4}, json::Valor{}})},
      {R"({"type":"relay","session":4})", {}, "missing field `payload`"},
      {R"({"type":"error","code":"peer_offline","detail":"peer não está online"})",
       msg(M::Error{ErrorCode::PeerOffline, "peer não está online"})},
      {R"({"type":"error","code":"algo_novo","detail":"x"})", msg(M::Error{ErrorCode::Desconhecido, "x"})},
      {R"({"type":"error","code":{"algo_novo":null},"detail":"x"})", msg(M::Error{ErrorCode::Desconhecido, "x"})},
      {R"({"type":"session_suspended","session":1,"segundos":18446744073709551615})",
       msg(M::SessionSuspended{{1}, 18446744073709551615u})},
      {R"({"type":"session_suspended","session":1,"segundos":18446744073709551616})",
       {},
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {R"({"type":"session_closed","session":1,"reason":{"requested":null}})",
       msg(M::SessionClosed{{1}, CloseReason::Requested})},
      {R"({"type":"session_closed","session":1,"reason":"peer-gone"})",
       {},
       "unknown variant `peer-gone`, expected one of `requested`, `rejected`, `peer_gone`, `timeout`"},
      {R"({"type":"presence","online":[]})", msg(M::Presence{})},
      {R"({"type":"presence"})", {}, "missing field `online`"},
      {R"({"type":"presence","online":["123456789",987654321]})",
       {},
       "invalid type: integer `987654321`, expected a string"},
      {R"({"type":"presence","online":["123456789","12"]})", {}, R"(ID de peer deve ter 9 dígitos, recebido "12")"},
      {R"({"type":"login_ok","token":"t","nome":"n","organizacao":"o"})", {}, "missing field `gestor`"},
      {R"(["implantada"])", {}, "invalid length 0, expected struct variant ServerMessage::Implantada with 1 element"},
      {R"({"type":"pong","session":3})", msg(M::Pong{})},
      {R"(["pong",1])", {}, "invalid length 1, expected 0 elements in sequence"},
      {R"({"type":"Welcome"})",
       {},
       "unknown variant `Welcome`, expected one of `welcome`, `connection_request`, `connection_response`, `relay`, "
       "`session_closed`, `session_suspended`, `resumed`, `peer_resumed`, `login_ok`, `implantada`, `presence`, "
       "`error`, `pong`"},
      {R"({"type":"welcome "})",
       {},
       "unknown variant `welcome `, expected one of `welcome`, `connection_request`, `connection_response`, `relay`, "
       "`session_closed`, `session_suspended`, `resumed`, `peer_resumed`, `login_ok`, `implantada`, `presence`, "
       "`error`, `pong`"},
      {"[]", {}, "missing field `type`"},
      {R"("pong")", {}, "invalid type: string \"pong\", expected internally tagged enum ServerMessage"},
  };
  // The reader is passed in as a function, which lets the shared helper run the table without
  // knowing the message type.
  teste::conferir_leituras(casos, [](std::string_view e) { return ler_server_message(e); });
}

// Several refusals share a code, so the detail is what tells them apart: five are
// "unknown_session", four "bad_handshake" and three "peer_offline". Both parts are pinned here.
TEST(ServerMessage, recusas_com_codigo_e_texto) {
  // Wraps the error in a full message and writes it, so the comparison covers the real wire text
  // and not just the struct.
  auto texto = [](ServerMessage::Error e) { return escrever_server_message(ServerMessage{std::move(e)}); };
  // Every refusal, as it goes on the wire.
  const std::pair<Recusa, std::string_view> tabela[] = {
      {Recusa::VersaoNaoSuportada, R"("code":"unsupported_version","detail":"registro recusado")"},
      {Recusa::IdOcupado, R"("code":"id_taken","detail":"registro recusado")"},
      {Recusa::PrimeiraNaoEhHello, R"("code":"bad_handshake","detail":"primeira mensagem deve ser Hello")"},
      {Recusa::HelloRepetido, R"("code":"bad_handshake","detail":"Hello já recebido")"},
      {Recusa::SemContas, R"("code":"bad_handshake","detail":"este servidor não tem contas")"},
      {Recusa::ImplantacaoRecusada, R"("code":"bad_handshake","detail":"implantação recusada")"},
      {Recusa::Indecifravel, R"("code":"malformed_message","detail":"não foi possível decodificar a mensagem")"},
      {Recusa::PeerOffline, R"("code":"peer_offline","detail":"peer não está online")"},
      {Recusa::ConectarEmSiMesmo, R"("code":"peer_offline","detail":"não é possível conectar em si mesmo")"},
      {Recusa::SoDaOrganizacao,
       R"("code":"peer_offline","detail":"esta máquina só aceita conexões da própria organização")"},
      {Recusa::ContaNecessaria,
       R"("code":"conta_necessaria","detail":"para acessar outra máquina é preciso entrar na sua conta. )"
       R"(Quem RECEBE o acesso não precisa de conta nenhuma.")"},
      {Recusa::SessaoDesconhecida, R"("code":"unknown_session","detail":"sessão desconhecida")"},
      {Recusa::RemetenteForaDaSessao, R"("code":"unknown_session","detail":"remetente não pertence à sessão")"},
      {Recusa::SoOAlvoResponde, R"("code":"unknown_session","detail":"apenas o alvo pode responder")"},
      {Recusa::SessaoNaoAceita, R"("code":"unknown_session","detail":"sessão ainda não foi aceita")"},
      {Recusa::NadaARetomar, R"("code":"unknown_session","detail":"não há sessão a retomar")"},
  };
  // The table keeps only code and detail; the opening with the type and the closing brace are
  // added here to form the whole object.
  for (const auto& [recusa, esperado] : tabela)
    EXPECT_EQ(texto(erro_do_servidor(recusa)), std::string(R"({"type":"error",)") + std::string(esperado) + "}");
  // The caller supplies the detail for a failed login; the code is the same "bad_handshake" that
  // handshake refusals use.
  EXPECT_EQ(texto(erro_de_login_recusado("e-mail ou senha incorretos")),
            R"({"type":"error","code":"bad_handshake","detail":"e-mail ou senha incorretos"})");
  EXPECT_EQ(erro_de_conexoes_demais().detail, "muitas conexões novas deste endereço; tente de novo em ~10s");
  // An empty Connect is enough, since only the name of its type goes into the rate-limit text, as
  // "Connect".
  auto connect = ClientMessage{ClientMessage::Connect{}};
  auto taxa = erro_de_limite_de_taxa(nome_do_tipo(connect));
  EXPECT_EQ(taxa.code, ErrorCode::RateLimited);
  EXPECT_EQ(taxa.detail, "limite de taxa excedido para Connect; tente de novo em ~10s");
}

// Sixteen digits make eight bytes, two digits each and in reading order: the leading "00" is byte
// 0 and the final "ff" is byte 7. Writing the token gives back the same text.
TEST(TokenDeRelay, dezesseis_digitos_minusculos_ou_erro) {
  auto t = ler_token_de_relay(TextoSecreto("00112233445566ff"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->bytes()[0], 0x00);
  EXPECT_EQ(t->bytes()[7], 0xff);
  EXPECT_EQ(texto_do_token_de_relay(*t), TextoSecreto("00112233445566ff"));
  // In order: empty, 15 digits, 17 digits, upper case, a letter that is not a hex digit, and a
  // leading space that still makes 16 characters. The last one shows that length alone does not
  // pass and that nothing is trimmed.
  for (std::string_view ruim :
       {"", "00112233445566f", "00112233445566ff0", "00112233445566FF", "0011223344556g77", " 0112233445566ff"}) {
    auto r = ler_token_de_relay(TextoSecreto(std::string(ruim)));
    // Has to stop the test on failure, since r.error() on the next line is only valid for a
    // refused token.
    ASSERT_FALSE(r) << ruim;
    // One fixed text serves every refusal and does not repeat the token, which is a secret.
    EXPECT_EQ(r.error().texto(), "token de relay malformado: esperava 16 dígitos hexadecimais minúsculos");
  }
}

}  // namespace
}  // namespace qor::proto

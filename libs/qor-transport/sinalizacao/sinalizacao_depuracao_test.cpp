/*
 * Pins the exact log text of the signalling events by building one value of each of the twelve
 * kinds and comparing what proto::depuracao returns with a literal. The expected strings repeat
 * the names and field order of the tables in the header, so a change there must be made here too.
 */
#include "qor-transport/sinalizacao/sinalizacao_depuracao.hpp"

#include <gtest/gtest.h>

namespace qor::transport {
namespace {

// The result of novo is dereferenced unchecked, so v must be a number that PeerId accepts.
proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }

TEST(EventoDeSinalizacao, forma_de_diagnostico) {
  struct Caso {
    EventoDeSinalizacao e;
    std::string_view esperado;
  };
  // Between them the rows fix the formatting rules: strings are quoted, enum values are bare
  // names, an absent optional is None, a present one is Some(...), lists use brackets, and the
  // secret is never spelled out.
  const Caso casos[] = {
      {evento::ConnectionRequest{{7}, id(987654321), *proto::EnderecoIp::from_str("203.0.113.5"),
                                 {proto::TransportKind::Quic}, {proto::CodecKind::H264}, {}, true},
       "ConnectionRequest { session: SessionId(7), from: PeerId(987654321), from_addr: Some(203.0.113.5), "
       "transportes: [Quic], codecs: [H264], politicas: None, mesma_organizacao: true }"},
      {evento::ConnectionResponse{{7}, false}, "ConnectionResponse { session: SessionId(7), accepted: false }"},
      {evento::Relay{{4}, proto::RelayPayload{proto::RelayPayload::PunchNow{2}}},
       "Relay { session: SessionId(4), payload: PunchNow { round: 2 } }"},
      {evento::SessionClosed{{7}, proto::CloseReason::PeerGone},
       "SessionClosed { session: SessionId(7), reason: PeerGone }"},
      {evento::SessionSuspended{{7}, 30}, "SessionSuspended { session: SessionId(7), segundos: 30 }"},
      {evento::Resumed{{7}, id(123456789)}, "Resumed { session: SessionId(7), outro: PeerId(123456789) }"},
      {evento::PeerResumed{{7}, id(123456789)}, "PeerResumed { session: SessionId(7), outro: PeerId(123456789) }"},
      {evento::LoginOk{proto::TextoSecreto("token-de-login"), "Ana", "Org", true},
       R"(LoginOk { token: <redigida>, nome: "Ana", organizacao: "Org", gestor: true })"},
      {evento::Implantada{"Org"}, R"(Implantada { organizacao: "Org" })"},
      {evento::Presenca{{id(123456789)}}, "Presenca { online: [PeerId(123456789)] }"},
      {evento::Error{proto::ErrorCode::RateLimited, "devagar"}, R"(Error { code: RateLimited, detail: "devagar" })"},
      {evento::Disconnected{}, "Disconnected"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after one differs.
  for (const auto& c : casos) EXPECT_EQ(proto::depuracao(c.e), c.esperado);
}

}  // namespace
}  // namespace qor::transport

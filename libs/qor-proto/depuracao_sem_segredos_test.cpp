// No diagnostic form shows a secret: every message and record that carries a
// password, key, token or credential is rendered, and none of them appears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor-proto/client_message.hpp"
#include "qor-proto/conta_salva.hpp"
#include "qor-proto/credencial_salva.hpp"
#include "qor-proto/depuracao.hpp"
#include "qor-proto/implantacao.hpp"
#include "qor-proto/relay_payload.hpp"
#include "qor-proto/segredo_pake.hpp"
#include "qor-proto/server_message.hpp"
#include "qor-proto/session_password.hpp"

namespace qor::proto {
namespace {

using S = ServerMessage;
using C = ClientMessage;
PeerId id(std::uint32_t v) { return *PeerId::novo(v); }

// Each secret holds this mark, so one search finds any of them.
TextoSecreto segredo(std::string_view qual) { return TextoSecreto(fmt::format("SEGREDO-{}-0123456789abcdef", qual)); }

TEST(Depuracao, nenhum_segredo_aparece) {
  std::vector<std::string> formas;
  auto mostrar = [&](const auto& v) { formas.push_back(depuracao(v)); };

  S::Welcome welcome{};
  welcome.ice_servers = {IceServer{{"turn:t"}, "usuario", segredo("ice")}};
  mostrar(ServerMessage{welcome});
  mostrar(ServerMessage{S::ConnectionRequest{
      {7}, id(987654321), {}, {}, {}, {}, false, segredo("relay"), segredo("retomada")}});
  mostrar(ServerMessage{S::ConnectionResponse{{7}, true, segredo("relay"), segredo("retomada")}});
  mostrar(ServerMessage{S::Resumed{{7}, segredo("relay"), id(123456789)}});
  mostrar(ServerMessage{S::LoginOk{segredo("login"), "Ana", "Org", true}});
  mostrar(IceServer{{"turn:t"}, "usuario", segredo("ice")});

  mostrar(ClientMessage{C::Hello{1, id(123456789), segredo("hello"), true}});
  mostrar(ClientMessage{C::Resume{{7}, segredo("resume")}});
  mostrar(ClientMessage{C::Login{"a@b.c", segredo("senha-da-conta"), "pc"}});
  mostrar(ClientMessage{C::Enroll{segredo("implantacao"), "pc"}});

  mostrar(SessionPassword::from_user_input("SEGREDO-senha-de-sessao"));
  std::array<std::uint8_t, 32> bytes{};
  bytes.fill(0x5e);
  mostrar(SegredoPake(bytes));

  mostrar(CredencialSalva{123456789, segredo("credencial"), OrigemDaCredencial::Organizacao});
  mostrar(ContaSalva{segredo("conta"), "Ana", "Org", false});
  mostrar(Implantacao{segredo("token-de-implantacao"), segredo("segredo-org")});

  // The ICE password of a session description, directly and as the relayed
  // JSON value, where its line ends are escaped.
  const std::string sdp =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\na=ice-ufrag:UfRg\r\na=ice-pwd:SEGREDO-ice-pwd-0123456789ab\r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=ice-pwd:SEGREDO-outra\r\n";
  const RelayPayload ofertas[] = {{RelayPayload::Offer{sdp}}, {RelayPayload::Answer{sdp}}};
  for (const auto& p : ofertas) {
    mostrar(p);
    mostrar(ClientMessage{C::Relay{{7}, relay_para_valor(p)}});
    mostrar(ServerMessage{S::Relay{{7}, relay_para_valor(p)}});
  }
  mostrar(RelayPayload{RelayPayload::Offer{"a=ice-pwd:SEGREDO-sem-fim-de-linha"}});

  for (const auto& f : formas) {
    EXPECT_EQ(f.find("SEGREDO"), std::string::npos) << f;
    EXPECT_EQ(f.find("segredo-"), std::string::npos) << f;
    EXPECT_EQ(f.find("5e5e"), std::string::npos) << f;
    EXPECT_NE(f.find("<redigid"), std::string::npos) << f;
  }
  EXPECT_EQ(formas[formas.size() - 8], "Implantacao { token: <redigida>, segredo_org_hex: <redigida> }");
  // The rest of the description stays readable.
  EXPECT_EQ(formas[formas.size() - 7],
            "Offer { sdp: \"v=0\\r\\no=- 1 2 IN IP4 127.0.0.1\\r\\na=ice-ufrag:UfRg\\r\\na=ice-pwd:<redigida>\\r\\n"
            "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\\r\\na=ice-pwd:<redigida>\\r\\n\" }");
  EXPECT_NE(formas[formas.size() - 6].find("a=ice-ufrag:UfRg\\r\\na=ice-pwd:<redigida>\\r\\n"), std::string::npos)
      << formas[formas.size() - 6];
}

}  // namespace
}  // namespace qor::proto

#include "qor-proto/depuracao.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qor-proto/client_message.hpp"
#include "qor-proto/relay_payload.hpp"
#include "qor-proto/server_message.hpp"
#include "qor-proto/session_password.hpp"

namespace qor::proto {
namespace {

using S = ServerMessage;
using C = ClientMessage;
PeerId id(std::uint32_t v) { return *PeerId::novo(v); }
template <class T>
std::string d(T v) {
  return depuracao(v);
}

TEST(Depuracao, nomes_vem_das_etiquetas) {
  for (auto [json, nome] :
       std::initializer_list<std::pair<std::string_view, std::string_view>>{{"peer_gone", "PeerGone"},
                                                                            {"video_iniciado", "VideoIniciado"},
                                                                            {"ctrl_alt_del", "CtrlAltDel"},
                                                                            {"h264", "H264"},
                                                                            {"KeyA", "KeyA"},
                                                                            {"left", "Left"},
                                                                            {"quic_desistiu", "QuicDesistiu"}}) {
    EXPECT_EQ(nome_de_depuracao(json), nome);
  }
  EXPECT_EQ(d(CloseReason::PeerGone), "PeerGone");
  EXPECT_EQ(d(ErrorCode::UnsupportedVersion), "UnsupportedVersion");
  EXPECT_EQ(d(ErrorCode::Desconhecido), "Desconhecido");
  EXPECT_EQ(d(TransportKind::Webrtc), "Webrtc");
  EXPECT_EQ(d(CodecKind::Vp8), "Vp8");
  EXPECT_EQ(d(CodecKind::H264), "H264");
}

TEST(Depuracao, valores_dentro) {
  EXPECT_EQ(d(std::string("a\"b\\c\td\ne\rf\x01g\x7fh\u0085i/ç")), R"("a\"b\\c\td\ne\rf\u{1}g\u{7f}h\u{85}i/ç")");
  EXPECT_EQ(d(std::string(1, '\0')), R"("\0")");
  EXPECT_EQ(d(0.5), "0.5");
  EXPECT_EQ(d(1.0), "1.0");
  EXPECT_EQ(d(0.1f), "0.1");
  EXPECT_EQ(d(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(d(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(d(-std::numeric_limits<float>::infinity()), "-inf");
  EXPECT_EQ(d(std::int32_t{-1920}), "-1920");
  EXPECT_EQ(d(std::uint8_t{7}), "7");
  EXPECT_EQ(d(std::optional<std::uint32_t>{}), "None");
  EXPECT_EQ(d(std::optional<std::uint32_t>{30}), "Some(30)");
  EXPECT_EQ(d(std::vector<std::string>{}), "[]");
  EXPECT_EQ(d(std::vector<bool>{true, false}), "[true, false]");
  EXPECT_EQ(d(SessionId{7}), "SessionId(7)");
  EXPECT_EQ(d(*EnderecoSocket::from_str("[fe80::1%2]:5")), "[fe80::1%2]:5");
}

TEST(Depuracao, mensagens_do_servidor) {
  auto welcome = S::Welcome{1,
                            id(123456789),
                            {IceServer{{"stun:a"}, "u", {}}},
                            *EnderecoSocket::from_str("192.0.2.10:40000"),
                            {},
                            {},
                            true,
                            "Org",
                            Politicas{},
                            false,
                            false};
  auto pedido = S::ConnectionRequest{{7},
                                     id(987654321),
                                     *EnderecoIp::from_str("203.0.113.5"),
                                     {TransportKind::Quic},
                                     {},
                                     {},
                                     true,
                                     TextoSecreto("0011223344556677"),
                                     TextoSecreto("00112233445566778899aabbccddeeff")};
  auto punch = relay_para_valor(RelayPayload{RelayPayload::PunchNow{2}});
  struct Caso {
    ServerMessage m;
    std::string_view texto;
  };
  std::vector<Caso> casos = {
      {{S::Pong{}}, "Pong"},
      {{S::SessionClosed{{7}, CloseReason::PeerGone}}, "SessionClosed { session: SessionId(7), reason: PeerGone }"},
      {{S::Resumed{{7}, TextoSecreto("0011223344556677"), id(123456789)}},
       "Resumed { session: SessionId(7), relay_token: Some(<redigida>), outro: PeerId(123456789) }"},
      {{S::Resumed{{7}, {}, id(123456789)}},
       "Resumed { session: SessionId(7), relay_token: None, outro: PeerId(123456789) }"},
      {{S::LoginOk{TextoSecreto("abc"), "Ana", "Org", true}},
       R"(LoginOk { token: <redigida>, nome: "Ana", organizacao: "Org", gestor: true })"},
      {{welcome},
       R"(Welcome { protocol_version: 1, assigned_id: PeerId(123456789), ice_servers: [IceServer { urls: ["stun:a"], )"
       R"(username: Some("u"), credential: None }], rendezvous: Some(192.0.2.10:40000), rendezvous_v6: None, relay: None, )"
       R"(presenca: true, organizacao: Some("Org"), politicas: Some(Politicas { somente_visualizacao: false, )"
       R"(exigir_aprovacao: false, proibir_arquivos: false, proibir_clipboard: false, proibir_audio: false, )"
       R"(so_da_organizacao: false }), exige_conta: false, autenticado: false })"},
      {{pedido},
       "ConnectionRequest { session: SessionId(7), from: PeerId(987654321), from_addr: Some(203.0.113.5), "
       "transportes: [Quic], codecs: [], politicas: None, mesma_organizacao: true, relay_token: Some(<redigida>), "
       "retomada: Some(<redigida>) }"},
      {{S::ConnectionResponse{{7}, true, TextoSecreto("x"), {}}},
       "ConnectionResponse { session: SessionId(7), accepted: true, relay_token: Some(<redigida>), retomada: None }"},
      {{S::Relay{{4}, punch}}, R"(Relay { session: SessionId(4), payload: {"kind":"punch_now","round":2} })"},
      {{S::SessionSuspended{{4}, 1800}}, "SessionSuspended { session: SessionId(4), segundos: 1800 }"},
      {{S::PeerResumed{{4}, id(123456789)}}, "PeerResumed { session: SessionId(4), outro: PeerId(123456789) }"},
      {{S::Implantada{"Org"}}, R"(Implantada { organizacao: "Org" })"},
      {{S::Presence{{id(123456789)}}}, "Presence { online: [PeerId(123456789)] }"},
      {{S::Error{ErrorCode::PeerOffline, "peer não está online"}},
       R"(Error { code: PeerOffline, detail: "peer não está online" })"},
  };
  for (const auto& [m, texto] : casos) EXPECT_EQ(depuracao(m), texto);
  EXPECT_EQ(d(IceServer{{"turn:a"}, {}, TextoSecreto("segredo")}),
            R"(IceServer { urls: ["turn:a"], username: None, credential: Some(<redigida>) })");
}

TEST(Depuracao, payloads_de_relay) {
  using P = RelayPayload;
  EXPECT_EQ(d(P{P::Offer{"v=0\r\n"}}), R"(Offer { sdp: "v=0\r\n" })");
  EXPECT_EQ(d(P{P::IceCandidate{"c", "0", 0}}),
            R"(IceCandidate { candidate: "c", sdp_mid: Some("0"), sdp_m_line_index: Some(0) })");
  EXPECT_EQ(d(P{P::QuicEndpoint{
                {*EnderecoSocket::from_str("192.0.2.10:50000"), *EnderecoSocket::from_str("[fd00::1]:50000")}}}),
            "QuicEndpoint { candidatos: [192.0.2.10:50000, [fd00::1]:50000] }");
  EXPECT_EQ(d(P{P::PunchNow{0}}), "PunchNow { round: 0 }");
  EXPECT_EQ(d(P{P::QuicDesistiu{}}), "QuicDesistiu");
}

TEST(Depuracao, mensagens_do_cliente_nunca_mostram_senha_nem_tokens) {
  std::vector<ClientMessage> com_segredos = {
      {C::Hello{1, id(123456789), TextoSecreto("token-de-login"), true}},
      {C::Resume{{7}, TextoSecreto("token-de-retomada")}},
      {C::Login{"a@b.c", TextoSecreto("senha-da-conta"), "pc"}},
      {C::Enroll{TextoSecreto("token-de-implantacao"), "pc"}},
  };
  for (const auto& m : com_segredos) {
    auto texto = depuracao(m);
    EXPECT_EQ(texto.find("token-de"), std::string::npos) << texto;
    EXPECT_EQ(texto.find("senha-da"), std::string::npos) << texto;
    EXPECT_NE(texto.find("<redigida>"), std::string::npos) << texto;
  }
  EXPECT_EQ(depuracao(com_segredos[2]), R"(Login { email: "a@b.c", senha: <redigida>, maquina: Some("pc") })");
  EXPECT_EQ(d(ClientMessage{C::Ping{}}), "Ping");
}

TEST(Depuracao, campo_de_log_e_segredos_de_outros_tipos) {
  auto campo = campo_depuracao("msg", ServerMessage{S::Pong{}});
  EXPECT_EQ(campo.nome, "msg");
  EXPECT_EQ(campo.valor, "Pong");
  auto senha = SessionPassword::from_user_input("abc");
  EXPECT_EQ(d(std::optional<SessionPassword>(std::move(senha))).find("abc"), std::string::npos);
}

}  // namespace
}  // namespace qor::proto

namespace qor::proto {
namespace {

// Types of another module, to show what a new table gets without more code.
struct Geometria {
  std::int32_t largura = 0;
  std::string nome;
};
struct Evento {
  struct ComGeometria {
    Geometria g;
  };
  struct EntradaMorreu {};
  struct Erro {
    std::string mensagem;
  };
  std::variant<ComGeometria, EntradaMorreu, Erro> v;
};
struct Proprio {};

}  // namespace
}  // namespace qor::proto

template <>
struct qor::json::Registro<qor::proto::Geometria> {
  using T = qor::proto::Geometria;
  static constexpr std::string_view nome = "GeometriaDaTela";
  static constexpr auto campos = std::tuple{campo("largura", &T::largura), campo("nome", &T::nome)};
};
template <>
struct qor::json::Envelope<qor::proto::Evento::ComGeometria> {
  static constexpr auto membro = &qor::proto::Evento::ComGeometria::g;
};
template <>
struct qor::json::Registro<qor::proto::Evento::Erro> {
  using T = qor::proto::Evento::Erro;
  static constexpr std::string_view nome = "Erro";
  static constexpr auto campos = std::tuple{campo("mensagem", &T::mensagem)};
};
template <>
struct qor::json::Etiquetado<qor::proto::Evento> {
  static constexpr std::string_view nome = "Evento";
  static constexpr std::string_view chave = "e";
  static constexpr std::array<std::string_view, 3> nomes = {"geometria", "entrada_morreu", "erro"};
};
template <>
struct qor::proto::Depuracao<qor::proto::Proprio> {
  static void escrever(std::string& s, const Proprio&) { s += "Proprio(42)"; }
};

namespace qor::proto {
namespace {

TEST(Depuracao, tabelas_novas_ganham_a_forma_sem_codigo_a_mais) {
  using E = Evento;
  EXPECT_EQ(depuracao(E{E::ComGeometria{{-1280, "tela"}}}),
            R"(Geometria(GeometriaDaTela { largura: -1280, nome: "tela" }))");
  EXPECT_EQ(depuracao(E{E::EntradaMorreu{}}), "EntradaMorreu");
  EXPECT_EQ(depuracao(E{E::Erro{"a\"b"}}), R"(Erro { mensagem: "a\"b" })");
  EXPECT_EQ(nome_da_variante(E{E::EntradaMorreu{}}), "EntradaMorreu");
  EXPECT_EQ(depuracao(std::vector<Proprio>{{}, {}}), "[Proprio(42), Proprio(42)]");
}

}  // namespace
}  // namespace qor::proto

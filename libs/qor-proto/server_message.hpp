/*
 * Holds each message as a plain struct inside one variant, beside the compile-time tables from
 * which qor::json writes and reads it. To send, code fills one struct and wraps it in
 * ServerMessage; the writer emits the tag of the held alternative, then its fields in table order.
 * The reader picks the alternative by tag and fills its fields by key or, in the array form, by
 * position. A new message therefore needs a struct, a place in the variant, a tag at the same
 * place in the tag list and, if it has fields, a field table.
 */
#pragma once
// Everything the signalling server sends a client: one compact JSON object
// per WebSocket text message, tagged by "type". Optional members, empty lists
// and false flags are left out, except "from_addr", written as null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor-json/tipos.hpp"
#include "qor-proto/endereco.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-proto/texto_secreto.hpp"

namespace qor::proto {

struct ServerMessage {
  struct Welcome {
    // Reading accepts any u16, such as 65535, and refuses 65536, -1 and 1.0. Comparing it with
    // kVersaoDoProtocolo is left to whoever receives the message.
    std::uint16_t protocol_version = kVersaoDoProtocolo;
    PeerId assigned_id;
    // An empty list is still written, as [], and a missing or null one fails the read.
    std::vector<IceServer> ice_servers;
    std::optional<EnderecoSocket> rendezvous;
    std::optional<EnderecoSocket> rendezvous_v6;
    std::optional<EnderecoSocket> relay;
    bool presenca = false;
    std::optional<std::string> organizacao;
    // Present with all flags false differs from absent: the first is written as an object of six
    // false flags, the second is left out.
    std::optional<Politicas> politicas;
    bool exige_conta = false;
    bool autenticado = false;
    friend bool operator==(const Welcome&, const Welcome&) = default;
  };
  struct ConnectionRequest {
    SessionId session;
    PeerId from;
    std::optional<EnderecoIp> from_addr;
    std::vector<TransportKind> transportes;
    std::vector<CodecKind> codecs;
    std::optional<Politicas> politicas;
    bool mesma_organizacao = false;
    // Reading a message takes this text as it comes; ler_token_de_relay is the step that checks
    // the digits and yields the bytes.
    std::optional<TextoSecreto> relay_token;  // 16 hex digits
    std::optional<TextoSecreto> retomada;     // the target's resume token, 32 hex digits
    friend bool operator==(const ConnectionRequest&, const ConnectionRequest&) = default;
  };
  struct ConnectionResponse {
    SessionId session;
    // Its table entry has no flags, so false is written out and a missing key is an error.
    bool accepted = false;
    std::optional<TextoSecreto> relay_token;
    std::optional<TextoSecreto> retomada;  // the initiator's resume token
    friend bool operator==(const ConnectionResponse&, const ConnectionResponse&) = default;
  };
  struct Relay {
    SessionId session;
    // Any JSON value, kept generic so that this layer need not know its shape. Null is a valid
    // payload, but a missing key is an error.
    json::Valor payload;
    friend bool operator==(const Relay&, const Relay&) = default;
  };
  struct SessionClosed {
    SessionId session;
    // A name outside the four known ones fails the whole read, unlike an unknown code in Error.
    CloseReason reason = CloseReason::Requested;
    friend bool operator==(const SessionClosed&, const SessionClosed&) = default;
  };
  struct SessionSuspended {
    SessionId session;
    // Uses the full u64 range: 18446744073709551615 survives a round trip, and one more is
    // refused.
    std::uint64_t segundos = 0;
    friend bool operator==(const SessionSuspended&, const SessionSuspended&) = default;
  };
  struct Resumed {
    SessionId session;
    std::optional<TextoSecreto> relay_token;
    PeerId outro;
    friend bool operator==(const Resumed&, const Resumed&) = default;
  };
  struct PeerResumed {
    SessionId session;
    PeerId outro;
    friend bool operator==(const PeerResumed&, const PeerResumed&) = default;
  };
  struct LoginOk {
    TextoSecreto token;
    std::string nome;
    std::string organizacao;
    bool gestor = false;
    friend bool operator==(const LoginOk&, const LoginOk&) = default;
  };
  struct Implantada {
    std::string organizacao;
    friend bool operator==(const Implantada&, const Implantada&) = default;
  };
  struct Presence {
    // One bad element fails the whole list: ids are strings of nine digits, so "12" and the bare
    // number 987654321 are both refused.
    std::vector<PeerId> online;
    friend bool operator==(const Presence&, const Presence&) = default;
  };
  struct Error {
    ErrorCode code = ErrorCode::Desconhecido;
    std::string detail;
    friend bool operator==(const Error&, const Error&) = default;
  };
  // Has no fields and so no field table below. The object form ignores extra keys, so
  // {"type":"pong","session":3} still reads as Pong, but the array ["pong",1] is refused.
  struct Pong {
    friend bool operator==(const Pong&, const Pong&) = default;
  };

  // The position of an alternative ties it to the tag at the same index in Etiquetado::nomes:
  // Relay is at index 3, and so is "relay". Add, move or remove entries in both lists together, or
  // messages go out under the wrong tag.
  std::variant<Welcome, ConnectionRequest, ConnectionResponse, Relay, SessionClosed, SessionSuspended, Resumed,
               PeerResumed, LoginOk, Implantada, Presence, Error, Pong>
      v;
  friend bool operator==(const ServerMessage&, const ServerMessage&) = default;
};

std::string escrever_server_message(const ServerMessage& m);
// Bad input comes back as an error with a readable text, such as "missing field `online`", so
// check the result before dereferencing it.
json::Resultado<ServerMessage> ler_server_message(std::string_view texto);

}  // namespace qor::proto

template <>
struct qor::json::Etiquetado<qor::proto::ServerMessage> {
  // Appears in reader errors joined to the nome of the field table, as in "struct variant
  // ServerMessage::Welcome with 11 elements".
  static constexpr std::string_view nome = "ServerMessage";
  static constexpr std::string_view chave = "type";
  // Tags match exactly, with no trimming or case folding: "Welcome" and "welcome " are both
  // unknown variants. The order must follow the variant's.
  static constexpr std::array<std::string_view, 13> nomes = {"welcome",    "connection_request", "connection_response",
                                                             "relay",      "session_closed",     "session_suspended",
                                                             "resumed",    "peer_resumed",       "login_ok",
                                                             "implantada", "presence",           "error",
                                                             "pong"};
};

namespace qor::proto::detalhe {
// Left out when absent, empty or false; reads as such, also off the end of the array form.
inline constexpr unsigned kOpcional = json::kOmitirSeVazio | json::kPadraoNoArray;
}  // namespace qor::proto::detalhe

template <>
struct qor::json::Registro<qor::proto::ServerMessage::Welcome> {
  using T = qor::proto::ServerMessage::Welcome;
  static constexpr std::string_view nome = "Welcome";
  // The order here is both the order of keys on the wire and the positions of the array form, so a
  // new optional field belongs at the end. The first three entries are required:
  // ["welcome",1,"123456789",[]] is complete, and without the [] it is refused.
  static constexpr auto campos = std::tuple{
      campo("protocol_version", &T::protocol_version),
      campo("assigned_id", &T::assigned_id),
      campo("ice_servers", &T::ice_servers),
      campo("rendezvous", &T::rendezvous, qor::proto::detalhe::kOpcional),
      campo("rendezvous_v6", &T::rendezvous_v6, qor::proto::detalhe::kOpcional),
      campo("relay", &T::relay, qor::proto::detalhe::kOpcional),
      campo("presenca", &T::presenca, qor::proto::detalhe::kOpcional),
      campo("organizacao", &T::organizacao, qor::proto::detalhe::kOpcional),
      campo("politicas", &T::politicas, qor::proto::detalhe::kOpcional),
      campo("exige_conta", &T::exige_conta, qor::proto::detalhe::kOpcional),
      campo("autenticado", &T::autenticado, qor::proto::detalhe::kOpcional),
  };
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::ConnectionRequest> {
  using T = qor::proto::ServerMessage::ConnectionRequest;
  static constexpr std::string_view nome = "ConnectionRequest";
  // "from_addr" lacks kOmitirSeVazio, which is why an absent address is written as null instead of
  // being left out. The array form may stop after "from"; the other seven fields then take their
  // empty values.
  static constexpr auto campos = std::tuple{
      campo("session", &T::session),
      campo("from", &T::from),
      campo("from_addr", &T::from_addr, kPadraoNoArray),
      campo("transportes", &T::transportes, qor::proto::detalhe::kOpcional),
      campo("codecs", &T::codecs, qor::proto::detalhe::kOpcional),
      campo("politicas", &T::politicas, qor::proto::detalhe::kOpcional),
      campo("mesma_organizacao", &T::mesma_organizacao, qor::proto::detalhe::kOpcional),
      campo("relay_token", &T::relay_token, qor::proto::detalhe::kOpcional),
      campo("retomada", &T::retomada, qor::proto::detalhe::kOpcional),
  };
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::ConnectionResponse> {
  using T = qor::proto::ServerMessage::ConnectionResponse;
  static constexpr std::string_view nome = "ConnectionResponse";
  // The two secrets come last so that the array form can end after "accepted".
  static constexpr auto campos = std::tuple{
      campo("session", &T::session),
      campo("accepted", &T::accepted),
      campo("relay_token", &T::relay_token, qor::proto::detalhe::kOpcional),
      campo("retomada", &T::retomada, qor::proto::detalhe::kOpcional),
  };
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::Relay> {
  using T = qor::proto::ServerMessage::Relay;
  static constexpr std::string_view nome = "Relay";
  static constexpr auto campos = std::tuple{campo("session", &T::session), campo("payload", &T::payload)};
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::SessionClosed> {
  using T = qor::proto::ServerMessage::SessionClosed;
  static constexpr std::string_view nome = "SessionClosed";
  static constexpr auto campos = std::tuple{campo("session", &T::session), campo("reason", &T::reason)};
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::SessionSuspended> {
  using T = qor::proto::ServerMessage::SessionSuspended;
  static constexpr std::string_view nome = "SessionSuspended";
  static constexpr auto campos = std::tuple{campo("session", &T::session), campo("segundos", &T::segundos)};
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::Resumed> {
  using T = qor::proto::ServerMessage::Resumed;
  static constexpr std::string_view nome = "Resumed";
  // "relay_token" comes before the required "outro": the array form must give it, as null when absent.
  static constexpr auto campos = std::tuple{
      campo("session", &T::session), campo("relay_token", &T::relay_token, kOmitirSeVazio), campo("outro", &T::outro)};
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::PeerResumed> {
  using T = qor::proto::ServerMessage::PeerResumed;
  static constexpr std::string_view nome = "PeerResumed";
  static constexpr auto campos = std::tuple{campo("session", &T::session), campo("outro", &T::outro)};
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::LoginOk> {
  using T = qor::proto::ServerMessage::LoginOk;
  static constexpr std::string_view nome = "LoginOk";
  // No entry has flags, so all four keys are required and "gestor" is written even when false.
  static constexpr auto campos = std::tuple{campo("token", &T::token), campo("nome", &T::nome),
                                            campo("organizacao", &T::organizacao), campo("gestor", &T::gestor)};
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::Implantada> {
  using T = qor::proto::ServerMessage::Implantada;
  static constexpr std::string_view nome = "Implantada";
  static constexpr auto campos = std::tuple{campo("organizacao", &T::organizacao)};
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::Presence> {
  using T = qor::proto::ServerMessage::Presence;
  static constexpr std::string_view nome = "Presence";
  static constexpr auto campos = std::tuple{campo("online", &T::online)};
};
template <>
struct qor::json::Registro<qor::proto::ServerMessage::Error> {
  using T = qor::proto::ServerMessage::Error;
  static constexpr std::string_view nome = "Error";
  static constexpr auto campos = std::tuple{campo("code", &T::code), campo("detail", &T::detail)};
};

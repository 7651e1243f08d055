#pragma once
// Every message a client sends the signalling server: one compact JSON
// object per WebSocket text frame, tagged by "type". The server reads it
// with the shared JSON rules (tag anywhere, unknown keys skipped, the array
// form accepted, fields with a default may be left off its end).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor-json/tipos.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-proto/texto_secreto.hpp"

namespace qor::proto {

struct ClientMessage {
  struct Hello {
    std::uint16_t protocol_version = kVersaoDoProtocolo;
    std::optional<PeerId> desired_id;
    std::optional<TextoSecreto> token;  // a login token or a usage key
    bool retomada = false;
    friend bool operator==(const Hello&, const Hello&) = default;
  };
  struct Connect {
    PeerId target;
    std::vector<TransportKind> transportes;
    std::vector<CodecKind> codecs;
    friend bool operator==(const Connect&, const Connect&) = default;
  };
  struct Relay {
    SessionId session;
    json::Valor payload;
    friend bool operator==(const Relay&, const Relay&) = default;
  };
  struct Respond {
    SessionId session;
    bool accepted = false;
    friend bool operator==(const Respond&, const Respond&) = default;
  };
  struct Resume {
    SessionId session;
    TextoSecreto token;
    friend bool operator==(const Resume&, const Resume&) = default;
  };
  struct Disconnect {
    SessionId session;
    friend bool operator==(const Disconnect&, const Disconnect&) = default;
  };
  struct Ping {
    friend bool operator==(const Ping&, const Ping&) = default;
  };
  struct Login {
    std::string email;
    TextoSecreto senha;
    std::optional<std::string> maquina;
    friend bool operator==(const Login&, const Login&) = default;
  };
  struct Enroll {
    TextoSecreto token;
    std::string maquina;
    friend bool operator==(const Enroll&, const Enroll&) = default;
  };
  struct Presence {
    std::vector<PeerId> targets;
    friend bool operator==(const Presence&, const Presence&) = default;
  };

  std::variant<Hello, Connect, Relay, Respond, Resume, Disconnect, Ping, Login, Enroll, Presence> v;
  friend bool operator==(const ClientMessage&, const ClientMessage&) = default;
};

std::string escrever_client_message(const ClientMessage& m);
// The text of one frame; nothing but whitespace may follow the value.
json::Resultado<ClientMessage> ler_client_message(std::string_view texto);

// The variant's name as the rate-limit error names it: "Hello", "Connect"...
std::string nome_do_tipo(const ClientMessage& m);

}  // namespace qor::proto

template <>
struct qor::json::Etiquetado<qor::proto::ClientMessage> {
  static constexpr std::string_view nome = "ClientMessage";
  static constexpr std::string_view chave = "type";
  static constexpr std::array<std::string_view, 10> nomes = {"hello",      "connect", "relay", "respond", "resume",
                                                             "disconnect", "ping",    "login", "enroll",  "presence"};
};
template <>
struct qor::json::Registro<qor::proto::ClientMessage::Hello> {
  using T = qor::proto::ClientMessage::Hello;
  static constexpr std::string_view nome = "Hello";
  static constexpr auto campos = std::tuple{
      campo("protocol_version", &T::protocol_version),
      campo("desired_id", &T::desired_id, kPadraoNoArray),
      campo("token", &T::token, kOmitirSeVazio | kPadraoNoArray),
      campo("retomada", &T::retomada, kOmitirSeVazio | kPadraoNoArray),
  };
};
template <>
struct qor::json::Registro<qor::proto::ClientMessage::Connect> {
  using T = qor::proto::ClientMessage::Connect;
  static constexpr std::string_view nome = "Connect";
  static constexpr auto campos = std::tuple{
      campo("target", &T::target),
      campo("transportes", &T::transportes, kOmitirSeVazio | kPadraoNoArray),
      campo("codecs", &T::codecs, kOmitirSeVazio | kPadraoNoArray),
  };
};
template <>
struct qor::json::Registro<qor::proto::ClientMessage::Relay> {
  using T = qor::proto::ClientMessage::Relay;
  static constexpr std::string_view nome = "Relay";
  static constexpr auto campos = std::tuple{campo("session", &T::session), campo("payload", &T::payload)};
};
template <>
struct qor::json::Registro<qor::proto::ClientMessage::Respond> {
  using T = qor::proto::ClientMessage::Respond;
  static constexpr std::string_view nome = "Respond";
  static constexpr auto campos = std::tuple{campo("session", &T::session), campo("accepted", &T::accepted)};
};
template <>
struct qor::json::Registro<qor::proto::ClientMessage::Resume> {
  using T = qor::proto::ClientMessage::Resume;
  static constexpr std::string_view nome = "Resume";
  static constexpr auto campos = std::tuple{campo("session", &T::session), campo("token", &T::token)};
};
template <>
struct qor::json::Registro<qor::proto::ClientMessage::Disconnect> {
  using T = qor::proto::ClientMessage::Disconnect;
  static constexpr std::string_view nome = "Disconnect";
  static constexpr auto campos = std::tuple{campo("session", &T::session)};
};
template <>
struct qor::json::Registro<qor::proto::ClientMessage::Login> {
  using T = qor::proto::ClientMessage::Login;
  static constexpr std::string_view nome = "Login";
  static constexpr auto campos = std::tuple{
      campo("email", &T::email),
      campo("senha", &T::senha),
      campo("maquina", &T::maquina, kOmitirSeVazio | kPadraoNoArray),
  };
};
template <>
struct qor::json::Registro<qor::proto::ClientMessage::Enroll> {
  using T = qor::proto::ClientMessage::Enroll;
  static constexpr std::string_view nome = "Enroll";
  static constexpr auto campos = std::tuple{campo("token", &T::token), campo("maquina", &T::maquina)};
};
template <>
struct qor::json::Registro<qor::proto::ClientMessage::Presence> {
  using T = qor::proto::ClientMessage::Presence;
  static constexpr std::string_view nome = "Presence";
  static constexpr auto campos = std::tuple{campo("targets", &T::targets)};
};

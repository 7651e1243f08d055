/*
 * Describes each signalling event as a compile-time table of printable names and member pointers,
 * so that proto::depuracao can turn an EventoDeSinalizacao into one line of log text. Etiquetado
 * covers the variant as a whole, and a Registro specialization, stamped out by a local macro,
 * covers the fields of one alternative. There is no runtime state. Disconnected has a tag but no
 * Registro here, and its text is the bare name.
 */
#pragma once
// The diagnostic form of the signalling client's events, for log lines:
// the tables the shared helper (qor-proto/depuracao.hpp) reads. The events
// have no JSON form; nothing writes or reads them as JSON.
//   ConnectionRequest { session: SessionId(7), from: PeerId(...), ... }
//   Relay { session: SessionId(7), payload: PunchNow { round: 1 } }
//   LoginOk { token: <redigida>, ... }, Presenca { online: [...] }, Disconnected
#include <array>
#include <string_view>

#include "qor-proto/depuracao.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

template <>
struct qor::json::Etiquetado<qor::transport::EventoDeSinalizacao> {
  static constexpr std::string_view nome = "EventoDeSinalizacao";
  static constexpr std::string_view chave = "evento";
  // Twelve tags, one for each event including disconnected. The array size is spelled out, so a
  // new event needs the count changed together with the list.
  static constexpr std::array<std::string_view, 12> nomes = {
      "connection_request", "connection_response", "relay",    "session_closed", "session_suspended", "resumed",
      "peer_resumed",       "login_ok",            "implantada", "presenca",     "error",             "disconnected"};
};

// The stringized type name is what the log line shows, so renaming an event type changes its text.
// The alias T is in scope where the arguments expand, which lets them say &T::session. The closing
// semicolon is left to each use.
#define QOR_REGISTRO_DE_EVENTO(Variante, ...)                          \
  template <>                                                          \
  struct qor::json::Registro<qor::transport::evento::Variante> {       \
    using T = qor::transport::evento::Variante;                        \
    static constexpr std::string_view nome = #Variante;                \
    static constexpr auto campos = std::tuple{__VA_ARGS__};            \
  }

// Fields print in the order they are listed here, whatever their order in the struct.
QOR_REGISTRO_DE_EVENTO(ConnectionRequest, campo("session", &T::session), campo("from", &T::from),
                       campo("from_addr", &T::from_addr), campo("transportes", &T::transportes),
                       campo("codecs", &T::codecs), campo("politicas", &T::politicas),
                       campo("mesma_organizacao", &T::mesma_organizacao));
QOR_REGISTRO_DE_EVENTO(ConnectionResponse, campo("session", &T::session), campo("accepted", &T::accepted));
QOR_REGISTRO_DE_EVENTO(Relay, campo("session", &T::session), campo("payload", &T::payload));
QOR_REGISTRO_DE_EVENTO(SessionClosed, campo("session", &T::session), campo("reason", &T::reason));
QOR_REGISTRO_DE_EVENTO(SessionSuspended, campo("session", &T::session), campo("segundos", &T::segundos));
QOR_REGISTRO_DE_EVENTO(Resumed, campo("session", &T::session), campo("outro", &T::outro));
QOR_REGISTRO_DE_EVENTO(PeerResumed, campo("session", &T::session), campo("outro", &T::outro));
// The token may be listed because its type, proto::TextoSecreto, prints as <redigida>. As a plain
// string it would reach the log whole.
QOR_REGISTRO_DE_EVENTO(LoginOk, campo("token", &T::token), campo("nome", &T::nome),
                       campo("organizacao", &T::organizacao), campo("gestor", &T::gestor));
QOR_REGISTRO_DE_EVENTO(Implantada, campo("organizacao", &T::organizacao));
QOR_REGISTRO_DE_EVENTO(Presenca, campo("online", &T::online));
QOR_REGISTRO_DE_EVENTO(Error, campo("code", &T::code), campo("detail", &T::detail));

#undef QOR_REGISTRO_DE_EVENTO

/*
 * Pairs small value types with the tables and functions that give them their JSON form. Plain
 * enums have only a list of names, indexed by the enumerator's value; structs have a field table.
 * SessionId and ErrorCode bring their own read and write functions, the first to appear as a bare
 * number, the second to tolerate unknown names. The message structs use these types as members, so
 * a change here alters the wire format of each message that carries them.
 */
#pragma once
// The value types inside the signalling messages: session numbers, the
// transports and codecs a peer offers, why a session closed, the code of a
// server error, ICE servers and an organisation's session policies.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor-json/tipos.hpp"
#include "qor-proto/texto_secreto.hpp"

namespace qor::proto {

// The signalling protocol's version, checked by equality.
inline constexpr std::uint16_t kVersaoDoProtocolo = 1;

// The server's number for a session, counted from 1 since it started.
struct SessionId {
  // Zero, the default, lies outside the server's count, so it can stand for a number not yet
  // assigned.
  std::uint64_t valor = 0;
  std::string depuracao() const;  // "SessionId(7)"
  friend auto operator<=>(const SessionId&, const SessionId&) = default;
};

// The value of each enumerator is its index in the matching Nomes list: Quic is 1 and is written
// "quic". Change both together.
enum class TransportKind : std::uint8_t { Webrtc, Quic };
enum class CodecKind : std::uint8_t { Vp8, H264 };
enum class CloseReason : std::uint8_t { Requested, Rejected, PeerGone, Timeout };
// A reader takes every code name it does not know as Desconhecido.
enum class ErrorCode : std::uint8_t {
  UnsupportedVersion,
  BadHandshake,
  IdTaken,
  PeerOffline,
  UnknownSession,
  RateLimited,
  MalformedMessage,
  ContaNecessaria,
  // Stays last: its value, 8, is the fallback index for reading and must also have a name in the
  // list of nine.
  Desconhecido,
};

struct IceServer {
  std::vector<std::string> urls;
  std::optional<std::string> username;
  std::optional<TextoSecreto> credential;
  friend bool operator==(const IceServer&, const IceServer&) = default;
};

// All false is the permissive default.
struct Politicas {
  bool somente_visualizacao = false;
  bool exigir_aprovacao = false;
  bool proibir_arquivos = false;
  bool proibir_clipboard = false;
  bool proibir_audio = false;
  bool so_da_organizacao = false;
  friend bool operator==(const Politicas&, const Politicas&) = default;
};

}  // namespace qor::proto

template <>
struct qor::json::Texto<qor::proto::SessionId> {
  // A session is a bare number on the wire, 7 and not {"valor":7}. A failed integer read returns
  // its error from here through QOR_TRY.
  static Resultado<qor::proto::SessionId> ler(Leitor& l) {
    auto v = QOR_TRY(ler_inteiro<std::uint64_t>(l));
    return qor::proto::SessionId{v};
  }
  static void escrever(Escritor& e, const qor::proto::SessionId& v) { e.inteiro(v.valor); }
};

template <>
struct qor::json::Nomes<qor::proto::TransportKind> {
  static constexpr std::array<std::string_view, 2> nomes = {"webrtc", "quic"};
};
template <>
struct qor::json::Nomes<qor::proto::CodecKind> {
  static constexpr std::array<std::string_view, 2> nomes = {"vp8", "h264"};
};
template <>
struct qor::json::Nomes<qor::proto::CloseReason> {
  static constexpr std::array<std::string_view, 4> nomes = {"requested", "rejected", "peer_gone", "timeout"};
};
template <>
struct qor::json::Nomes<qor::proto::ErrorCode> {
  // Same order as ErrorCode, entry for entry, since reading and writing both convert by index.
  static constexpr std::array<std::string_view, 9> nomes = {
      "unsupported_version", "bad_handshake",     "id_taken",          "peer_offline", "unknown_session",
      "rate_limited",        "malformed_message", "conta_necessaria", "desconhecido"};
};
template <>
struct qor::json::Texto<qor::proto::ErrorCode> {
  static Resultado<qor::proto::ErrorCode> ler(Leitor& l) {
    // A name not in the list yields the fallback index instead of an error: "algo_novo" gives 8,
    // hence Desconhecido. A client can thus read codes added later by a newer server.
    auto i = QOR_TRY(ler_indice_de_nome(l, Nomes<qor::proto::ErrorCode>::nomes,
                                        static_cast<std::size_t>(qor::proto::ErrorCode::Desconhecido)));
    return static_cast<qor::proto::ErrorCode>(i);
  }
  static void escrever(Escritor& e, qor::proto::ErrorCode v) {
    // Indexes without a bounds check, so v must be one of the declared enumerators.
    e.texto(Nomes<qor::proto::ErrorCode>::nomes[static_cast<std::size_t>(v)]);
  }
};

template <>
struct qor::json::Registro<qor::proto::IceServer> {
  using T = qor::proto::IceServer;
  static constexpr std::string_view nome = "IceServer";
  // Only "urls" is required; a server without login data is written with that key alone.
  static constexpr auto campos = std::tuple{
      campo("urls", &T::urls),
      campo("username", &T::username, kOmitirSeVazio | kPadraoNoArray),
      campo("credential", &T::credential, kOmitirSeVazio | kPadraoNoArray),
  };
};

template <>
struct qor::json::Registro<qor::proto::Politicas> {
  using T = qor::proto::Politicas;
  static constexpr std::string_view nome = "Politicas";
  // Leaves out kOmitirSeVazio, so false flags are written too and a policy object shows all six,
  // unlike the flags under kOpcional in the messages.
  static constexpr unsigned kFalso = kPadrao | kPadraoNoArray;
  static constexpr auto campos = std::tuple{
      campo("somente_visualizacao", &T::somente_visualizacao, kFalso),
      campo("exigir_aprovacao", &T::exigir_aprovacao, kFalso),
      campo("proibir_arquivos", &T::proibir_arquivos, kFalso),
      campo("proibir_clipboard", &T::proibir_clipboard, kFalso),
      campo("proibir_audio", &T::proibir_audio, kFalso),
      campo("so_da_organizacao", &T::so_da_organizacao, kFalso),
  };
};

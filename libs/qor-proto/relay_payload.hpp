#pragma once
// The transport negotiation two peers of a session relay to each other
// through the signalling server (WebRTC descriptions and candidates, QUIC
// addresses, the punch signal, giving up on QUIC). It only ever travels as
// a generic JSON value inside a `relay` message, so its members come out in
// ascending key order and "kind" need not be first.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor-json/tipos.hpp"
#include "qor-proto/endereco.hpp"

namespace qor::proto {

struct RelayPayload {
  struct Offer {
    std::string sdp;
    friend bool operator==(const Offer&, const Offer&) = default;
  };
  struct Answer {
    std::string sdp;
    friend bool operator==(const Answer&, const Answer&) = default;
  };
  struct IceCandidate {
    std::string candidate;
    std::optional<std::string> sdp_mid;
    std::optional<std::uint16_t> sdp_m_line_index;
    friend bool operator==(const IceCandidate&, const IceCandidate&) = default;
  };
  struct QuicEndpoint {
    std::vector<EnderecoSocket> candidatos;
    friend bool operator==(const QuicEndpoint&, const QuicEndpoint&) = default;
  };
  struct PunchNow {
    std::uint32_t round = 0;
    friend bool operator==(const PunchNow&, const PunchNow&) = default;
  };
  struct QuicDesistiu {
    friend bool operator==(const QuicDesistiu&, const QuicDesistiu&) = default;
  };

  std::variant<Offer, Answer, IceCandidate, QuicEndpoint, PunchNow, QuicDesistiu> v;
  friend bool operator==(const RelayPayload&, const RelayPayload&) = default;
};

inline constexpr std::string_view kAlvoDeSinalizacao = "qor_transport::signaling";

json::Valor relay_para_valor(const RelayPayload& p);
json::Resultado<RelayPayload> relay_de_valor(const json::Valor& v);

// What a receiving signalling client does with a relayed payload: the
// payload, or nothing after a warning ("payload de relay incompatível;
// ignorando") with the reader's error; the connection goes on either way.
std::optional<RelayPayload> receber_payload_de_relay(const json::Valor& v);

}  // namespace qor::proto

template <>
struct qor::json::Etiquetado<qor::proto::RelayPayload> {
  static constexpr std::string_view nome = "RelayPayload";
  static constexpr std::string_view chave = "kind";
  static constexpr std::array<std::string_view, 6> nomes = {"offer",         "answer",    "ice_candidate",
                                                            "quic_endpoint", "punch_now", "quic_desistiu"};
};
template <>
struct qor::json::Registro<qor::proto::RelayPayload::Offer> {
  using T = qor::proto::RelayPayload::Offer;
  static constexpr std::string_view nome = "Offer";
  static constexpr auto campos = std::tuple{campo("sdp", &T::sdp)};
};
template <>
struct qor::json::Registro<qor::proto::RelayPayload::Answer> {
  using T = qor::proto::RelayPayload::Answer;
  static constexpr std::string_view nome = "Answer";
  static constexpr auto campos = std::tuple{campo("sdp", &T::sdp)};
};
template <>
struct qor::json::Registro<qor::proto::RelayPayload::IceCandidate> {
  using T = qor::proto::RelayPayload::IceCandidate;
  static constexpr std::string_view nome = "IceCandidate";
  static constexpr auto campos = std::tuple{campo("candidate", &T::candidate), campo("sdp_mid", &T::sdp_mid),
                                            campo("sdp_m_line_index", &T::sdp_m_line_index)};
};
template <>
struct qor::json::Registro<qor::proto::RelayPayload::QuicEndpoint> {
  using T = qor::proto::RelayPayload::QuicEndpoint;
  static constexpr std::string_view nome = "QuicEndpoint";
  static constexpr auto campos = std::tuple{campo("candidatos", &T::candidatos)};
};
template <>
struct qor::json::Registro<qor::proto::RelayPayload::PunchNow> {
  using T = qor::proto::RelayPayload::PunchNow;
  static constexpr std::string_view nome = "PunchNow";
  static constexpr auto campos = std::tuple{campo("round", &T::round)};
};

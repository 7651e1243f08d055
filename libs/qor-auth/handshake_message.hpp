#pragma once
// The messages of the key exchange and their wire form: one compact JSON
// object per channel message, tagged "t".
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor-json/tipos.hpp"

namespace qor::auth {

struct HandshakeMessage {
  struct SpakeA {
    std::vector<std::uint8_t> msg;
    std::uint8_t deriv = 0;  // what a reader gives a message that left it out
  };
  struct SpakeB {
    std::vector<std::uint8_t> msg;
    std::uint8_t deriv = 0;
  };
  struct Confirm {
    std::vector<std::uint8_t> mac;
  };
  struct Reject {
    std::string reason;
  };
  std::variant<SpakeA, SpakeB, Confirm, Reject> v;
};

// The UTF-8 bytes of the compact JSON text; cannot fail.
std::string escrever_mensagem(const HandshakeMessage& m);
// Exactly one JSON text. The lengths of `msg` and `mac` are the handshake's
// to check, not the reader's.
json::Resultado<HandshakeMessage> ler_mensagem(std::string_view bytes);

}  // namespace qor::auth

template <>
struct qor::json::Registro<qor::auth::HandshakeMessage::SpakeA> {
  using T = qor::auth::HandshakeMessage::SpakeA;
  static constexpr std::string_view nome = "SpakeA";
  static constexpr auto campos =
      std::tuple{campo("msg", &T::msg), campo("deriv", &T::deriv, kPadrao | kPadraoNoArray)};
};
template <>
struct qor::json::Registro<qor::auth::HandshakeMessage::SpakeB> {
  using T = qor::auth::HandshakeMessage::SpakeB;
  static constexpr std::string_view nome = "SpakeB";
  static constexpr auto campos =
      std::tuple{campo("msg", &T::msg), campo("deriv", &T::deriv, kPadrao | kPadraoNoArray)};
};
template <>
struct qor::json::Registro<qor::auth::HandshakeMessage::Confirm> {
  using T = qor::auth::HandshakeMessage::Confirm;
  static constexpr std::string_view nome = "Confirm";
  static constexpr auto campos = std::tuple{campo("mac", &T::mac)};
};
template <>
struct qor::json::Registro<qor::auth::HandshakeMessage::Reject> {
  using T = qor::auth::HandshakeMessage::Reject;
  static constexpr std::string_view nome = "Reject";
  static constexpr auto campos = std::tuple{campo("reason", &T::reason)};
};
template <>
struct qor::json::Etiquetado<qor::auth::HandshakeMessage> {
  static constexpr std::string_view nome = "HandshakeMessage";
  static constexpr std::string_view chave = "t";
  static constexpr std::array<std::string_view, 4> nomes = {"spake_a", "spake_b", "confirm", "reject"};
};

#pragma once
// The password-authenticated key exchange run over a control channel, the
// same for every transport: both sides send their SPAKE2 message, read the
// other's, send their confirmation, read the other's. Every wait for a
// message is bounded; a failed check sends a `reject` with its reason.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-auth/contexto_handshake.hpp"
#include "qor-auth/fonte_do_segredo.hpp"
#include "qor-auth/handshake.hpp"
#include "qor-auth/handshake_message.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/papel_do_peer.hpp"

namespace qor::transport {

inline constexpr std::chrono::seconds kPrazoDaMensagemDeHandshake{20};

// What the exchange runs over.
class TransporteDeHandshake {
 public:
  enum class Fim { Encerrado, Expirou };
  virtual ~TransporteDeHandshake() = default;
  virtual boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar(std::vector<std::uint8_t> mensagem) = 0;
  // The next message, or why there is none: the transport ended or failed,
  // or nothing came by `prazo` (a message that arrived in that instant counts).
  virtual boost::asio::awaitable<std::expected<std::vector<std::uint8_t>, Fim>> receber(
      std::chrono::steady_clock::time_point prazo) = 0;
};

auth::PapelDaConexao papel_da_conexao(PapelDoPeer papel);
ErroDeTransporte erro_da_autenticacao(const auth::AuthError& e);

boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar_mensagem_de_handshake(
    TransporteDeHandshake& transporte, const auth::HandshakeMessage& mensagem);
boost::asio::awaitable<std::expected<auth::HandshakeMessage, ErroDeTransporte>> receber_mensagem_de_handshake(
    TransporteDeHandshake& transporte, std::chrono::steady_clock::duration prazo = kPrazoDaMensagemDeHandshake);
// Sends `reject` with the error's text; a failure here is ignored.
boost::asio::awaitable<void> recusar_handshake(TransporteDeHandshake& transporte, const ErroDeTransporte& erro);

boost::asio::awaitable<std::expected<auth::SessionKey, ErroDeTransporte>> autenticar_canal(
    TransporteDeHandshake& transporte, PapelDoPeer papel, auth::FonteDoSegredo fonte, auth::ContextoHandshake contexto,
    std::chrono::steady_clock::duration prazo_por_mensagem = kPrazoDaMensagemDeHandshake);

}  // namespace qor::transport

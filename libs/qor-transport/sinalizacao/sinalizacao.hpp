#pragma once
// The client of the signalling server. `abrir_sinalizacao` connects (ws or
// wss), greets the server with `hello`, waits for its `welcome` and starts the
// connection's I/O task, which from then on owns the WebSocket:
//
//   connecting (resolve, TCP, TLS, upgrade: one deadline) -> hello sent ->
//   waiting for welcome (15 s) -> registered (handle and events returned)
//
// A connection never reconnects by itself: when the I/O task ends the event
// receiver sees `Disconnected` last, and the caller connects again if it
// wants to.
//
// `Sinalizacao` is a cheap handle; every copy refers to the same connection.
// Its operations only queue a command (thread-safe, never wait) and fail with
// SinalizacaoEncerrada once the I/O task has ended; the server data it holds
// stays readable. Dropping every copy does not end the connection.
//
// The event receiver is single-consumer; it may be read from any executor.
// The I/O task runs on the connection's own strand.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-proto/client_message.hpp"
#include "qor-proto/endereco.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/relay_payload.hpp"
#include "qor-proto/server_message.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-proto/texto_secreto.hpp"
#include "qor-proto/token_de_relay.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/sinalizacao/sinalizacao_tls.hpp"

namespace qor::transport {

inline constexpr std::string_view kAlvoSinalizacao = "qor_transport::signaling";

namespace evento {
struct ConnectionRequest {
  proto::SessionId session;
  proto::PeerId from;
  std::optional<proto::EnderecoIp> from_addr;
  std::vector<proto::TransportKind> transportes;
  std::vector<proto::CodecKind> codecs;
  std::optional<proto::Politicas> politicas;
  bool mesma_organizacao = false;
};
struct ConnectionResponse {
  proto::SessionId session;
  bool accepted = false;
};
struct Relay {
  proto::SessionId session;
  proto::RelayPayload payload;
};
struct SessionClosed {
  proto::SessionId session;
  proto::CloseReason reason = proto::CloseReason::Requested;
};
struct SessionSuspended {
  proto::SessionId session;
  std::uint64_t segundos = 0;
};
struct Resumed {
  proto::SessionId session;
  proto::PeerId outro;
};
struct PeerResumed {
  proto::SessionId session;
  proto::PeerId outro;
};
struct LoginOk {
  proto::TextoSecreto token;
  std::string nome;
  std::string organizacao;
  bool gestor = false;
};
struct Implantada {
  std::string organizacao;
};
struct Presenca {
  std::vector<proto::PeerId> online;
};
struct Error {
  proto::ErrorCode code = proto::ErrorCode::Desconhecido;
  std::string detail;
};
struct Disconnected {};
}  // namespace evento

// One event of a connected client, in the order the server's messages came.
// Relay and resume tokens never travel in an event: they go to the handle's
// token lookups.
using EventoDeSinalizacao =
    std::variant<evento::ConnectionRequest, evento::ConnectionResponse, evento::Relay, evento::SessionClosed,
                 evento::SessionSuspended, evento::Resumed, evento::PeerResumed, evento::LoginOk, evento::Implantada,
                 evento::Presenca, evento::Error, evento::Disconnected>;

// The tokens the server issued per session, shared by every copy of a handle
// and written only by its I/O task.
struct TokensDeRelay {
  mutable std::mutex mutex;
  std::map<std::uint64_t, proto::TokenDeRelay> por_sessao;
};
struct TokensDeRetomada {
  mutable std::mutex mutex;
  std::map<std::uint64_t, proto::TextoSecreto> por_sessao;
};

// Records the relay token of connection_request, connection_response and
// resumed (replacing an older one); session_closed removes the session's.
void anotar_token_de_relay(const proto::ServerMessage& m, TokensDeRelay& tokens);
// Records the resume token of connection_request and connection_response;
// session_closed removes the session's.
void anotar_token_de_retomada(const proto::ServerMessage& m, TokensDeRetomada& tokens);
// The event a server message gives; nothing for welcome and pong, and for a
// relay whose payload is not one we know (logged).
std::optional<EventoDeSinalizacao> evento_da_mensagem(const proto::ServerMessage& m);

struct OpcoesDeSinalizacao {
  std::chrono::steady_clock::duration prazo_de_conexao = std::chrono::seconds(10);  // resolve, TCP, TLS, upgrade
  std::chrono::steady_clock::duration espera_do_welcome = std::chrono::seconds(15);
  std::chrono::steady_clock::duration periodo_do_ping = std::chrono::seconds(10);
  // For the server's pong after our ping, and for each write: past it the
  // path is taken as dead and the connection ends.
  std::chrono::steady_clock::duration prazo_do_pong = std::chrono::seconds(10);
  // The window's own local-network server: a login, an enrolment token or a
  // hello token may go to it over plain ws://, as to a loopback address.
  bool servidor_local = false;
};

class Sinalizacao {
 public:
  // Server data from the welcome; never changes.
  proto::PeerId assigned_id;
  std::vector<proto::IceServer> ice_servers;
  std::optional<proto::EnderecoSocket> rendezvous;
  std::optional<proto::EnderecoSocket> rendezvous_v6;
  std::optional<proto::EnderecoSocket> relay;
  bool presenca = false;
  std::optional<std::string> organizacao;
  std::optional<proto::Politicas> politicas;
  bool exige_conta = false;
  bool autenticado = false;

  std::expected<void, ErroDeTransporte> enviar(proto::ClientMessage m) const;
  std::expected<void, ErroDeTransporte> enviar_relay(proto::SessionId session, const proto::RelayPayload& p) const;
  // Offers quic then webrtc when the server gave a rendezvous address.
  std::expected<void, ErroDeTransporte> pedir_conexao(proto::PeerId alvo, std::vector<proto::CodecKind> codecs) const;
  std::expected<void, ErroDeTransporte> responder(proto::SessionId session, bool aceito) const;
  std::expected<void, ErroDeTransporte> retomar(proto::SessionId session, proto::TextoSecreto token) const;
  std::expected<void, ErroDeTransporte> desconectar(proto::SessionId session) const;
  std::expected<void, ErroDeTransporte> entrar(std::string email, proto::TextoSecreto senha,
                                               std::optional<std::string> maquina) const;
  std::expected<void, ErroDeTransporte> implantar(proto::TextoSecreto token, std::string maquina) const;
  // Sends nothing (and succeeds) when the server takes no presence queries or
  // the list is empty.
  std::expected<void, ErroDeTransporte> anunciar_presenca(std::vector<proto::PeerId> alvos) const;

  std::optional<proto::TokenDeRelay> token_de_relay(proto::SessionId session) const;
  std::optional<proto::TextoSecreto> token_de_retomada(proto::SessionId session) const;

  // Closes the WebSocket and so ends the I/O task (the events see
  // `Disconnected` last); for a connection another one supersedes. Returns
  // at once; again, or after the end, it does nothing.
  void encerrar() const;

  // Built by conectar_sinalizacao.
  struct Canal {
    Remetente<proto::ClientMessage> comandos;
    std::shared_ptr<TokensDeRelay> tokens_de_relay;
    std::shared_ptr<TokensDeRetomada> tokens_de_retomada;
    // Set by the I/O task as it ends, before `Disconnected`.
    std::shared_ptr<std::atomic<bool>> encerrada;
    // Whether a login or an enrolment token may travel on this connection
    // (TLS, a loopback address, or the window's local server).
    bool credenciais_permitidas = false;
    // Closes the connection from any thread; empty on a handle made without one.
    std::function<void()> encerrar;
  };
  Sinalizacao(const proto::ServerMessage::Welcome& w, Canal canal);

 private:
  // Sending needs a non-const sender; copies of the handle share the channel.
  mutable Canal canal_;
};

using ReceptorDeSinalizacao = Receptor<EventoDeSinalizacao>;
using ResultadoDaSinalizacao = std::expected<std::pair<Sinalizacao, ReceptorDeSinalizacao>, ErroDeTransporte>;

// Loads the extra trusted certificates (when a path is given), then connects
// with `retomada` set in the hello.
boost::asio::awaitable<ResultadoDaSinalizacao> abrir_sinalizacao(
    std::optional<proto::PeerId> desired_id, std::string url,
    std::optional<std::filesystem::path> caminho_do_certificado, std::optional<proto::TextoSecreto> token,
    OpcoesDeSinalizacao opcoes = {});

boost::asio::awaitable<ResultadoDaSinalizacao> conectar_sinalizacao(
    std::optional<proto::PeerId> desired_id, std::string url, std::vector<CertificadoDer> certificados,
    std::optional<proto::TextoSecreto> token, bool retomada, OpcoesDeSinalizacao opcoes = {});

}  // namespace qor::transport

/*
 * Turns calls on a signalling handle into queued client messages, and server messages into events
 * and stored tokens. The request methods build a message and hand it to `enviar`, which refuses
 * credentials on a channel that does not permit them and otherwise queues the message for the I/O
 * task. In the other direction, the free functions at the end take a decoded server message: the
 * two `anotar_` functions update the mutex-guarded token maps and `evento_da_mensagem` builds the
 * event. The tokens must be recorded before the event is delivered, so that a consumer reacting to
 * it finds them through the lookups.
 */
#include "qor-transport/sinalizacao/sinalizacao.hpp"

#include <cctype>

#include "qor-base/log.hpp"
#include "qor-base/segredo.hpp"

namespace qor::transport {

namespace {

// Merges several lambdas into one overload set for std::visit. A non-generic lambda that matches
// the alternative exactly wins over a `const auto&` one, so a generic lambda serves as the
// fallback.
template <class... F>
struct Visitante : F... {
  using F::operator()...;
};

ErroDeTransporte credencial_sem_tls() {
  return erro::ConexaoSinalizacao{
      "login, senha e tokens só vão ao servidor por wss:// (TLS), a não ser que ele esteja neste computador ou "
      "seja o servidor da rede local desta janela; use um endereço wss://"};
}

}  // namespace

// The welcome is copied field by field, so the handle does not depend on the message afterwards.
// The channel's shared pointers make copies of the handle see the same tokens and the same end
// flag.
Sinalizacao::Sinalizacao(const proto::ServerMessage::Welcome& w, Canal canal)
    : assigned_id(w.assigned_id),
      ice_servers(w.ice_servers),
      rendezvous(w.rendezvous),
      rendezvous_v6(w.rendezvous_v6),
      relay(w.relay),
      presenca(w.presenca),
      organizacao(w.organizacao),
      politicas(w.politicas),
      exige_conta(w.exige_conta),
      autenticado(w.autenticado),
      canal_(std::move(canal)) {}

// Checks run in a fixed order: first whether the message may travel on this connection, then
// whether the connection is still running. Success means the message was queued, not that it was
// written to the socket.
std::expected<void, ErroDeTransporte> Sinalizacao::enviar(proto::ClientMessage m) const {
  const auto* hello = std::get_if<proto::ClientMessage::Hello>(&m.v);
  // Login and Enroll carry a secret by nature, while Hello counts only when its token is set.
  // `hello` is null for other message types, so it is tested before the token.
  const bool leva_credencial = std::holds_alternative<proto::ClientMessage::Login>(m.v) ||
                               std::holds_alternative<proto::ClientMessage::Enroll>(m.v) ||
                               (hello && hello->token);
  if (leva_credencial && !canal_.credenciais_permitidas) return std::unexpected(credencial_sem_tls());
  // The flag is read first, so once the I/O task has set it nothing more is queued. Any queue
  // result other than `Enviado` is reported as the same error, which also covers the task ending
  // between the two checks.
  if (canal_.encerrada->load() ||
      canal_.comandos.tentar_enviar(std::move(m)) != ResultadoDoEnvio::Enviado)
    return std::unexpected(erro::SinalizacaoEncerrada{});
  return {};
}

std::expected<void, ErroDeTransporte> Sinalizacao::enviar_relay(proto::SessionId session,
                                                                const proto::RelayPayload& p) const {
  return enviar({proto::ClientMessage::Relay{session, proto::relay_para_valor(p)}});
}

std::expected<void, ErroDeTransporte> Sinalizacao::pedir_conexao(proto::PeerId alvo,
                                                                 std::vector<proto::CodecKind> codecs) const {
  std::vector<proto::TransportKind> transportes;
  // With no rendezvous address of either family the list stays empty, so the request names no
  // transport at all. With one or both, Quic comes before Webrtc.
  if (rendezvous || rendezvous_v6) transportes = {proto::TransportKind::Quic, proto::TransportKind::Webrtc};
  return enviar({proto::ClientMessage::Connect{alvo, std::move(transportes), std::move(codecs)}});
}

std::expected<void, ErroDeTransporte> Sinalizacao::responder(proto::SessionId session, bool aceito) const {
  return enviar({proto::ClientMessage::Respond{session, aceito}});
}

std::expected<void, ErroDeTransporte> Sinalizacao::retomar(proto::SessionId session, proto::TextoSecreto token) const {
  return enviar({proto::ClientMessage::Resume{session, std::move(token)}});
}

std::expected<void, ErroDeTransporte> Sinalizacao::desconectar(proto::SessionId session) const {
  return enviar({proto::ClientMessage::Disconnect{session}});
}

std::expected<void, ErroDeTransporte> Sinalizacao::entrar(std::string email, proto::TextoSecreto senha,
                                                          std::optional<std::string> maquina) const {
  return enviar({proto::ClientMessage::Login{std::move(email), std::move(senha), std::move(maquina)}});
}

std::expected<void, ErroDeTransporte> Sinalizacao::implantar(proto::TextoSecreto token, std::string maquina) const {
  return enviar({proto::ClientMessage::Enroll{std::move(token), std::move(maquina)}});
}

std::expected<void, ErroDeTransporte> Sinalizacao::anunciar_presenca(std::vector<proto::PeerId> alvos) const {
  // Both cases count as success, so callers can announce without first checking `presenca` or the
  // size of the list.
  if (!presenca || alvos.empty()) return {};
  return enviar({proto::ClientMessage::Presence{std::move(alvos)}});
}

void Sinalizacao::encerrar() const {
  // Calling an empty std::function would throw, so a handle built without a closer returns quietly
  // here.
  if (canal_.encerrar) canal_.encerrar();
}

// Gives the caller its own clone, made under the lock, because the I/O task may replace or erase
// the entry at any moment. Nothing is returned for a session without a recorded token, including
// one already closed.
std::optional<proto::TokenDeRelay> Sinalizacao::token_de_relay(proto::SessionId session) const {
  std::lock_guard g(canal_.tokens_de_relay->mutex);
  auto it = canal_.tokens_de_relay->por_sessao.find(session.valor);
  if (it == canal_.tokens_de_relay->por_sessao.end()) return std::nullopt;
  return it->second.clonar();
}

std::optional<proto::TextoSecreto> Sinalizacao::token_de_retomada(proto::SessionId session) const {
  std::lock_guard g(canal_.tokens_de_retomada->mutex);
  auto it = canal_.tokens_de_retomada->por_sessao.find(session.valor);
  if (it == canal_.tokens_de_retomada->por_sessao.end()) return std::nullopt;
  // Returned by value: the copy is made before the guard is released, so it stays valid if the
  // session is closed right after.
  return it->second;
}

void anotar_token_de_relay(const proto::ServerMessage& m, TokensDeRelay& tokens) {
  auto anotar = [&](proto::SessionId session, const std::optional<proto::TextoSecreto>& texto) {
    // A message without a token leaves any token already stored for the session in place.
    if (!texto) return;
    // The server writes lower case; either case reads the same.
    std::string t = texto->texto();
    // The cast to unsigned char is required, since std::tolower has undefined behaviour for
    // negative char values.
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    proto::TextoSecreto minusculas(t);
    // The lowered text is a plain copy of the secret, so its bytes are wiped as soon as
    // `minusculas` holds it.
    apagar_memoria(t.data(), t.size());
    auto token = proto::ler_token_de_relay(minusculas);
    if (!token) {
      // No relay path without a token the server issued: the session goes on
      // without one, and the relay set-up reports it if it comes to that.
      QOR_LOG_WARN(kAlvoSinalizacao, "token de relay malformado; ignorado", log::campo("sessao", session.valor));
      // Returning before the map is touched means a malformed token does not displace an earlier
      // good one.
      return;
    }
    // Locked only after parsing and logging, so handles looking up tokens wait no longer than the
    // insertion takes.
    std::lock_guard g(tokens.mutex);
    tokens.por_sessao.insert_or_assign(session.valor, std::move(*token));
  };
  std::visit(Visitante{
                 [&](const proto::ServerMessage::ConnectionRequest& c) { anotar(c.session, c.relay_token); },
                 [&](const proto::ServerMessage::ConnectionResponse& c) { anotar(c.session, c.relay_token); },
                 [&](const proto::ServerMessage::Resumed& r) { anotar(r.session, r.relay_token); },
                 [&](const proto::ServerMessage::SessionClosed& s) {
                   std::lock_guard g(tokens.mutex);
                   tokens.por_sessao.erase(s.session.valor);
                 },
                 [](const auto&) {},
             },
             m.v);
}

// Works like the relay version but stores the text as it came, without changing case or parsing. A
// `Resumed` message falls to the generic lambda, so the resume token recorded earlier for that
// session is kept.
void anotar_token_de_retomada(const proto::ServerMessage& m, TokensDeRetomada& tokens) {
  auto anotar = [&](proto::SessionId session, const std::optional<proto::TextoSecreto>& texto) {
    if (!texto) return;
    std::lock_guard g(tokens.mutex);
    tokens.por_sessao.insert_or_assign(session.valor, *texto);
  };
  std::visit(Visitante{
                 [&](const proto::ServerMessage::ConnectionRequest& c) { anotar(c.session, c.retomada); },
                 [&](const proto::ServerMessage::ConnectionResponse& c) { anotar(c.session, c.retomada); },
                 [&](const proto::ServerMessage::SessionClosed& s) {
                   std::lock_guard g(tokens.mutex);
                   tokens.por_sessao.erase(s.session.valor);
                 },
                 [](const auto&) {},
             },
             m.v);
}

// There is deliberately no generic fallback in this visitor: a new alternative in the server
// message variant fails to compile until someone decides which event, if any, it gives.
std::optional<EventoDeSinalizacao> evento_da_mensagem(const proto::ServerMessage& m) {
  using S = proto::ServerMessage;
  return std::visit(
      Visitante{
          [](const S::Welcome&) -> std::optional<EventoDeSinalizacao> { return std::nullopt; },
          [](const S::Pong&) -> std::optional<EventoDeSinalizacao> { return std::nullopt; },
          [](const S::ConnectionRequest& c) -> std::optional<EventoDeSinalizacao> {
            // The event is filled by position, so this order must follow the field order of
            // `evento::ConnectionRequest`. The relay and resume tokens are left out here.
            return evento::ConnectionRequest{c.session,  c.from,      c.from_addr,        c.transportes,
                                             c.codecs,   c.politicas, c.mesma_organizacao};
          },
          [](const S::ConnectionResponse& c) -> std::optional<EventoDeSinalizacao> {
            return evento::ConnectionResponse{c.session, c.accepted};
          },
          [](const S::Relay& r) -> std::optional<EventoDeSinalizacao> {
            auto payload = proto::receber_payload_de_relay(r.payload);
            // An unknown payload gives no event, and the connection carries on with the next
            // message.
            if (!payload) return std::nullopt;
            return evento::Relay{r.session, std::move(*payload)};
          },
          [](const S::SessionClosed& s) -> std::optional<EventoDeSinalizacao> {
            return evento::SessionClosed{s.session, s.reason};
          },
          [](const S::SessionSuspended& s) -> std::optional<EventoDeSinalizacao> {
            return evento::SessionSuspended{s.session, s.segundos};
          },
          [](const S::Resumed& r) -> std::optional<EventoDeSinalizacao> { return evento::Resumed{r.session, r.outro}; },
          [](const S::PeerResumed& r) -> std::optional<EventoDeSinalizacao> {
            return evento::PeerResumed{r.session, r.outro};
          },
          [](const S::LoginOk& l) -> std::optional<EventoDeSinalizacao> {
            return evento::LoginOk{l.token, l.nome, l.organizacao, l.gestor};
          },
          [](const S::Implantada& i) -> std::optional<EventoDeSinalizacao> {
            return evento::Implantada{i.organizacao};
          },
          [](const S::Presence& p) -> std::optional<EventoDeSinalizacao> { return evento::Presenca{p.online}; },
          [](const S::Error& e) -> std::optional<EventoDeSinalizacao> { return evento::Error{e.code, e.detail}; },
      },
      m.v);
}

}  // namespace qor::transport

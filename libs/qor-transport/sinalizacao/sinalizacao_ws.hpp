#pragma once
// The signalling client's WebSocket, plain or over TLS. Beast lives behind
// this interface, in sinalizacao_ws.cpp alone, so the rest of the client
// builds quickly.
//
// Every operation runs on the connection's strand (`executor()`): call them
// from a coroutine on that strand. One read and one write may be in flight at
// once; Beast answers the server's WebSocket pings by itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-transport/sinalizacao/sinalizacao_tls.hpp"
#include "qor-transport/sinalizacao/sinalizacao_url.hpp"

namespace qor::transport {

struct MensagemWs {
  enum class Tipo { Texto, Binario, Ping, Pong, Close, Fim, Expirou, Erro };
  Tipo tipo = Tipo::Fim;
  std::string dados;         // the text, the payload, the close reason or the error text
  std::uint16_t codigo = 0;  // a close frame's code

  // Names the kind; payloads are shown as byte values, cut short, so nothing
  // the server sent can reach a log or a dialog as raw text.
  std::string depuracao() const;
};

// The largest message taken from the server: it relays what clients send,
// at most 64 KiB a frame, inside a small envelope of its own, and nothing
// else it sends comes near that. Anything larger ends the connection before
// it is buffered.
inline constexpr std::size_t kMaiorMensagemDoServidor = 128 * 1024;

class WebSocketDeSinalizacao {
 public:
  using Duracao = std::chrono::steady_clock::duration;

  // Resolves, connects over TCP, runs TLS for wss (server name and
  // certificate checked against the URL's host) and the upgrade, all within
  // `prazo`. The error is the text of ErroDeTransporte::ConexaoSinalizacao.
  static boost::asio::awaitable<std::expected<std::unique_ptr<WebSocketDeSinalizacao>, std::string>> conectar(
      const UrlDeSinalizacao& url, ConfiguracaoTls tls, Duracao prazo);

  virtual ~WebSocketDeSinalizacao() = default;

  virtual boost::asio::any_io_executor executor() const = 0;
  // The address connected to is a loopback address (127/8, ::1).
  virtual bool servidor_em_loopback() const = 0;
  // A deadline over every operation from now on; when it passes, the pending
  // operation ends (a read with Tipo::Expirou) and the connection is dropped.
  virtual void definir_prazo(Duracao prazo) = 0;
  virtual void sem_prazo() = 0;
  // While set, a control frame (ping, pong, close) ends the read and is what
  // it returns, instead of being handled by the WebSocket layer.
  virtual void controles_encerram_leitura(bool sim) = 0;

  virtual boost::asio::awaitable<std::expected<void, std::string>> enviar_texto(std::string texto) = 0;
  virtual boost::asio::awaitable<MensagemWs> ler() = 0;
  // Drops the connection at once, without a close handshake; pending
  // operations end with an error.
  virtual void fechar() = 0;
};

}  // namespace qor::transport

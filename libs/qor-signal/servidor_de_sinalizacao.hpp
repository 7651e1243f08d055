#pragma once
// The signalling server: a WebSocket listener (plain, or TLS from a PEM
// certificate and key), one handler per connection feeding the Registry,
// the sweep of suspended sessions, and the UDP services it runs beside
// itself and announces in every welcome (the rendezvous responder, the QUIC
// relay).
//
// Each connection runs on its own strand of the given context; the context
// may be run by several threads. Every frame is bounded before it is
// buffered: small until the hello is accepted, `maximo_da_mensagem` after.
// A connection that sends no accepted hello within `prazo_do_hello`, or
// that stays silent past `ociosidade` (the WebSocket layer pings it), ends.
//
// Destroying the handle stops the listener and drops every connection; a
// server started with `destacar` runs until its context is destroyed.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "qor-proto/endereco.hpp"
#include "qor-signal/erro_do_servidor.hpp"
#include "qor-signal/registry.hpp"

namespace boost::asio {
class io_context;
}

namespace qor::signal {

struct CertificadoTls {
  std::filesystem::path certificado;  // PEM, the chain
  std::filesystem::path chave;        // PEM
};

struct ConfigDoServidor {
  using Duracao = std::chrono::steady_clock::duration;

  proto::EnderecoSocket endereco;  // port 0 picks a free one
  std::optional<CertificadoTls> tls;
  // The UDP services on the listener's address; none: not run. Port 0 picks a free one.
  std::optional<std::uint16_t> porta_rendezvous;
  std::optional<std::uint16_t> porta_relay;
  ConfigDoRegistro registro;

  std::size_t maximo_antes_do_hello = 4 * 1024;
  std::size_t maximo_da_mensagem = 64 * 1024;
  // What may wait to be written to one client; a client that reads slower is dropped.
  std::size_t fila_de_saida_mensagens = 4096;
  std::size_t fila_de_saida_bytes = 4 * 1024 * 1024;
  Duracao prazo_do_handshake = std::chrono::seconds(10);  // TLS and the WebSocket upgrade
  Duracao prazo_do_hello = std::chrono::seconds(15);
  Duracao ociosidade = std::chrono::seconds(30);
  Duracao periodo_da_varredura = std::chrono::seconds(1);
  // Out of descriptors, the listener waits this long before accepting again.
  Duracao pausa_sem_recurso = std::chrono::milliseconds(250);
};

class ServidorDeSinalizacao {
 public:
  static std::expected<std::unique_ptr<ServidorDeSinalizacao>, ErroDoServidor> iniciar(
      boost::asio::io_context& contexto, ConfigDoServidor config);
  ~ServidorDeSinalizacao();
  ServidorDeSinalizacao(const ServidorDeSinalizacao&) = delete;
  ServidorDeSinalizacao& operator=(const ServidorDeSinalizacao&) = delete;

  proto::EnderecoSocket endereco() const;
  std::optional<proto::EnderecoSocket> rendezvous() const;
  std::optional<proto::EnderecoSocket> relay() const;
  bool com_tls() const;
  // "escutando ws://IP:PORTA rendezvous=IP:PORTA relay=IP:PORTA" (wss with TLS; a
  // service not run shows "-").
  std::string linha_de_escuta() const;

  Registry& registry();

  // Hands the server to its own tasks: it then runs until the context ends.
  void destacar();

  struct Estado;

 private:
  explicit ServidorDeSinalizacao(std::shared_ptr<Estado> e) : estado_(std::move(e)) {}
  std::shared_ptr<Estado> estado_;
  bool destacado_ = false;
};

}  // namespace qor::signal

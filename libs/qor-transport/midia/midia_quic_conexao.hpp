#pragma once
// What the media senders, the receiver and the queue monitor need of one
// QUIC connection: datagrams with the send queue's free space, unidirectional
// streams, the path statistics and the end of the connection. The QUIC
// session supplies the real one; the media code sees only this.
//
// The synchronous operations may be called from any thread. The awaitable
// ones complete on the connection's executor; each has at most one waiter at
// a time (one datagram reader, one stream acceptor).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-transport/midia/midia_quic_bytes.hpp"

namespace qor::transport {

struct AmostraDoCaminho {
  std::chrono::nanoseconds rtt{0};  // 0 while there is no sample
  std::uint64_t cwnd = 0;
  std::uint64_t pacotes_perdidos = 0;  // cumulative
  std::uint64_t pacotes_enviados = 0;  // cumulative
};

class StreamDeEnvio {
 public:
  virtual ~StreamDeEnvio() = default;
  // Higher goes first when several streams have data to send; 0 is the
  // default every stream starts with.
  virtual void definir_prioridade(int prioridade) = 0;
  // Waits as long as flow control requires.
  virtual boost::asio::awaitable<std::expected<void, std::string>> escrever_tudo(
      std::span<const std::uint8_t> bytes) = 0;
  virtual boost::asio::awaitable<std::expected<void, std::string>> finalizar() = 0;
};

class StreamDeRecepcao {
 public:
  virtual ~StreamDeRecepcao() = default;
  // Everything up to the peer's finish; an error past `limite` bytes.
  virtual boost::asio::awaitable<std::expected<std::vector<std::uint8_t>, std::string>> ler_ate_o_fim(
      std::size_t limite) = 0;
};

class ConexaoDeMidia {
 public:
  virtual ~ConexaoDeMidia() = default;
  virtual boost::asio::any_io_executor executor() const = 0;

  // None when the peer takes no datagrams.
  virtual std::optional<std::size_t> max_datagrama() const = 0;
  virtual std::size_t espaco_livre_de_datagramas() const = 0;
  // Fails at once when the datagram cannot be queued (too large, queue full,
  // connection closed), with the implementation's wording.
  virtual std::expected<void, std::string> enviar_datagrama(const BytesCompartilhados& datagrama) = 0;
  // Waits while the peer's limit of open streams is reached.
  virtual boost::asio::awaitable<std::expected<std::unique_ptr<StreamDeEnvio>, std::string>> abrir_uni() = 0;

  // An error once the connection is closed or lost.
  virtual boost::asio::awaitable<std::expected<BytesCompartilhados, std::string>> receber_datagrama() = 0;
  virtual boost::asio::awaitable<std::expected<std::unique_ptr<StreamDeRecepcao>, std::string>> aceitar_uni() = 0;

  virtual AmostraDoCaminho caminho() const = 0;
  // Completes once the connection is closed.
  virtual boost::asio::awaitable<void> fechada() = 0;
};

}  // namespace qor::transport

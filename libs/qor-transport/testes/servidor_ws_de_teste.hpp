#pragma once
// A small WebSocket server for the signalling client's tests: it listens on a
// loopback address, port 0, plain or with TLS, and plays a script per
// connection. Single-threaded use: everything on one io_context.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace qor::transport::teste {

struct CertificadoDeTeste {
  std::filesystem::path certificado;  // PEM
  std::filesystem::path chave;        // PEM
};

// A fresh self-signed P-256 certificate for "localhost", 127.0.0.1 and ::1.
CertificadoDeTeste gerar_certificado(const std::filesystem::path& pasta);

// The server's side of one client connection.
class ConexaoDeTeste {
 public:
  virtual ~ConexaoDeTeste() = default;
  // The next text message; nothing once the client is gone.
  virtual boost::asio::awaitable<std::optional<std::string>> ler_texto() = 0;
  virtual boost::asio::awaitable<void> enviar_texto(std::string_view texto) = 0;
  virtual boost::asio::awaitable<void> enviar_binario(std::string_view dados) = 0;
  virtual boost::asio::awaitable<void> enviar_ping(std::string_view dados) = 0;
  // A close handshake with this code.
  virtual boost::asio::awaitable<void> fechar(std::uint16_t codigo) = 0;
  // Drops the TCP connection without a close frame.
  virtual void derrubar() = 0;
  // The TLS server name the client sent; empty without TLS or SNI.
  virtual std::string nome_do_servidor() const = 0;
};

using Roteiro = std::function<boost::asio::awaitable<void>(ConexaoDeTeste&)>;

class ServidorWsDeTeste {
 public:
  // `endereco` is "127.0.0.1" or "::1"; with a certificate the server speaks wss.
  ServidorWsDeTeste(const boost::asio::any_io_executor& ex, std::string endereco, Roteiro roteiro,
                    std::optional<CertificadoDeTeste> tls = std::nullopt);
  ~ServidorWsDeTeste();

  std::uint16_t porta() const;
  // "ws://127.0.0.1:PORT/sinal", "wss://[::1]:PORT/sinal"; `host` replaces the address.
  std::string url(std::string_view host = {}) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace qor::transport::teste

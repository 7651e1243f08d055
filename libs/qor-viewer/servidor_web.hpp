#pragma once
// The listener of the browser mode: 127.0.0.1 on a port the system picks,
// one request and one reply per connection, then close.
//
// Each connection reads up to the end of the request head (at most
// `max_bytes`), answers with atender_requisicao_web and closes; a peer that
// sends nothing whole within `prazo` is closed unanswered, and so is a write
// the peer does not take within `prazo`. At most `max_conexoes` are served at
// once; further ones wait in the backlog until one ends.
//
// Threads: `servir` runs everything on the calling thread; `parar` may be
// called from any thread, before or during `servir`.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace qor::viewer {

struct OpcoesDoServidorWeb {
  std::chrono::milliseconds prazo{std::chrono::seconds(10)};
  std::size_t max_bytes = 8 * 1024;
  std::size_t max_conexoes = 64;
  // Ends `servir` on SIGINT or SIGTERM (the command); tests stop with `parar`.
  bool parar_com_sinais = false;
};

class ServidorWeb {
 public:
  // Binds and listens; the error is a Portuguese text.
  static std::expected<ServidorWeb, std::string> abrir(OpcoesDoServidorWeb opcoes = {});
  ServidorWeb(ServidorWeb&&) noexcept;
  ServidorWeb& operator=(ServidorWeb&&) noexcept;
  ~ServidorWeb();

  std::uint16_t porta() const;
  std::string url() const;  // "http://127.0.0.1:PORTA/"

  // Serves until `parar` (or a signal, when asked). Connections still open
  // then are dropped with the server.
  void servir();
  void parar();

 private:
  struct Impl;
  explicit ServidorWeb(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qor::viewer

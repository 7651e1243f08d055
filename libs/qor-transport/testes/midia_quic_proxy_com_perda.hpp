#pragma once
// A UDP proxy on loopback between one client and one server that loses a
// share of the server's datagrams, and optionally of the client's too,
// chosen by a seeded generator.
// Loss starts when the test turns it on (after the handshake, so that the
// handshake's own retransmission timers do not slow the test down).
#include <cstdint>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "qor-transport/quic/endereco_socket.hpp"

namespace qor::transport::teste {

class ProxyComPerda {
 public:
  enum class Sentido { DoServidor, Ambos };
  ProxyComPerda(const boost::asio::any_io_executor& ex, const EnderecoSocket& servidor, double perda,
                std::uint32_t semente, Sentido sentido);
  ~ProxyComPerda();
  // Where the client sends.
  EnderecoSocket endereco() const;
  void ligar_perda();
  std::uint64_t perdidos() const;
  std::uint64_t repassados() const;
  void parar();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace qor::transport::teste

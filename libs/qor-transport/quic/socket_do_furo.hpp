#pragma once
// The punch socket as the rendezvous queries and the punch rounds use it:
// sends that say why they failed, and a reader task that turns datagrams
// into events of a loop's channel.
//
// Thread-safety: one socket is used from one strand.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-base/sinal.hpp"
#include "qor-transport/quic/endereco_socket.hpp"
#include "qor-transport/quic/socket_udp.hpp"

namespace qor::transport {

class SocketDoFuro {
 public:
  virtual ~SocketDoFuro() = default;
  virtual std::optional<EnderecoSocket> endereco_local() const = 0;
  // Never waits; the error's text when the system did not take the datagram.
  virtual std::expected<void, std::string> enviar_para(std::span<const std::uint8_t> datagrama,
                                                       const EnderecoSocket& destino) = 0;
  virtual boost::asio::awaitable<std::expected<std::size_t, std::string>> receber(std::span<std::uint8_t> buffer,
                                                                                EnderecoSocket& origem) = 0;
};

class SocketDoFuroUdp final : public SocketDoFuro {
 public:
  explicit SocketDoFuroUdp(std::shared_ptr<SocketUdp> udp) : udp_(std::move(udp)) {}
  std::optional<EnderecoSocket> endereco_local() const override { return udp_->endereco_local(); }
  std::expected<void, std::string> enviar_para(std::span<const std::uint8_t> datagrama,
                                               const EnderecoSocket& destino) override;
  boost::asio::awaitable<std::expected<std::size_t, std::string>> receber(std::span<std::uint8_t> buffer,
                                                                        EnderecoSocket& origem) override {
    return udp_->receber(buffer, origem);
  }
  const std::shared_ptr<SocketUdp>& udp() const { return udp_; }

 private:
  std::shared_ptr<SocketUdp> udp_;
};

// A raw send on a descriptor, with the system's error text.
std::expected<void, std::string> enviar_no_descritor(int fd, std::span<const std::uint8_t> datagrama,
                                                     const EnderecoSocket& destino);

struct DatagramaRecebido {
  std::vector<std::uint8_t> bytes;
  EnderecoSocket origem;
};
struct FalhaDeRecepcao {
  std::string erro;
};

using Recepcao = std::expected<DatagramaRecebido, FalhaDeRecepcao>;

// Reads datagrams of at most `tamanho` bytes (longer ones arrive cut) and
// hands each to `entregar` until cancelled or until `entregar` says false; a
// receive error is handed over and ends the reader.
boost::asio::awaitable<void> ler_datagramas(std::shared_ptr<SocketDoFuro> socket, std::size_t tamanho,
                                            std::function<bool(Recepcao)> entregar);

// One punch socket read by a single task on behalf of several readers (the
// rendezvous queries of both families share the punch socket): each
// datagram goes to the reader that has waited longest, or to the next one
// to ask. A receive error ends the reading for every reader. One strand.
class LeituraDividida : public std::enable_shared_from_this<LeituraDividida> {
 public:
  LeituraDividida(std::shared_ptr<SocketDoFuro> base, boost::asio::any_io_executor ex)
      : base_(std::move(base)), ex_(std::move(ex)) {}
  // The task that reads for every view; the owner keeps it as long as the
  // views are in use.
  boost::asio::awaitable<void> ler(std::size_t tamanho);
  // A reader of its own, sending through the shared socket.
  std::shared_ptr<SocketDoFuro> vista();

 private:
  class Vista;
  bool entregar(Recepcao r);
  void acordar_o_proximo();
  std::shared_ptr<SocketDoFuro> base_;
  boost::asio::any_io_executor ex_;
  std::deque<DatagramaRecebido> fila_;
  std::optional<std::string> falha_;
  std::deque<std::shared_ptr<Sinal>> esperando_;
};

}  // namespace qor::transport

#pragma once
// The plain UDP socket a QUIC session runs on, the local addresses a peer
// offers as candidates, and the mapping of a target to the socket's family.
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "qor-transport/quic/endereco_socket.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/quic/socket_de_datagramas.hpp"

namespace qor::transport {

class SocketUdp;

// Dual-stack when the machine has IPv6 ([::]:0 with IPv6-only off, so IPv4
// peers appear as IPv4-mapped addresses), else IPv4 on 0.0.0.0:0.
std::expected<std::unique_ptr<SocketUdp>, ErroDeTransporte> criar_socket_udp(const boost::asio::any_io_executor& ex);

// Asks for 8 MiB buffers both ways and logs what the system granted.
void ajustar_buffers_do_socket(int fd);

// Where `enderecos_locais` pretends to go to learn the route's source
// address; connecting a UDP socket sends nothing.
struct AlvosDeSondagem {
  EnderecoSocket ipv4;
  EnderecoSocket ipv6;
};
AlvosDeSondagem alvos_publicos();

// At most one IPv4 address then one IPv6 address, with `porta`: the source
// addresses the system would use to reach the targets, leaving out
// unspecified, loopback and IPv6 link-local ones.
std::vector<EnderecoSocket> enderecos_locais(std::uint16_t porta, const AlvosDeSondagem& alvos = alvos_publicos());

// A target as the socket must be given it: an IPv4 target from an IPv6 socket
// becomes its IPv4-mapped IPv6 address.
EnderecoSocket endereco_para_o_socket(const SocketDeDatagramas& socket, const EnderecoSocket& alvo);
EnderecoSocket endereco_para_o_local(const std::optional<EnderecoSocket>& local, const EnderecoSocket& alvo);

// Reads go through a small batch taken with one system call, so one task
// reads at a time; sends never wait. Use it from one strand.
class SocketUdp final : public SocketDeDatagramas {
 public:
  ~SocketUdp() override;
  boost::asio::any_io_executor executor() const override;
  std::optional<EnderecoSocket> endereco_local() const override;
  void enviar(std::span<const std::uint8_t> datagrama, const EnderecoSocket& destino) override;
  void enviar_lote(std::span<const std::uint8_t> datagramas, std::size_t segmento,
                   const EnderecoSocket& destino) override;
  boost::asio::awaitable<std::expected<std::size_t, std::string>> receber(std::span<std::uint8_t> buffer,
                                                                        EnderecoSocket& origem) override;
  std::optional<std::size_t> tentar_receber(std::span<std::uint8_t> buffer, EnderecoSocket& origem) override;
  void fechar() override;
  // The system's descriptor, still owned by this socket: for sends that must
  // report their failure, and for a second handle on the same port.
  int descritor() const { return fd_; }

 private:
  friend std::expected<std::unique_ptr<SocketUdp>, ErroDeTransporte> criar_socket_udp(
      const boost::asio::any_io_executor& ex);
  SocketUdp(const boost::asio::any_io_executor& ex, int fd);
  boost::asio::any_io_executor executor_;
  int fd_;
  struct Espera;
  std::unique_ptr<Espera> espera_;
  struct Lote;
  std::unique_ptr<Lote> lote_;
  bool sem_gso_ = false;
};

}  // namespace qor::transport

#pragma once
// UDP hole punching: for a short while both peers send "QORPUNCH" from the
// punch socket to every candidate of the other and answer what they get, each
// source at most once a round. Addresses are compared in canonical form (an
// IPv4-mapped source is the IPv4 candidate it stands for).
// What arrives tells whether the direct path is open both ways, and from
// which addresses the peer really sends (peer-reflexive candidates). During
// the direct race `keepalive_do_furo` keeps the mappings open.
//
//   punching (deadline: start + 2 s; moved once, to 150 ms after the first
//   punch packet) -> ended
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-base/tarefa.hpp"
#include "qor-transport/quic/endereco_socket.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"
#include "qor-transport/quic/socket_do_furo.hpp"
#include "qor-transport/quic/socket_udp.hpp"
#include "qor-transport/quic/tempos_da_conexao_quic.hpp"

namespace qor::transport {

inline constexpr std::array<std::uint8_t, 8> kPacoteDeFuro = {'Q', 'O', 'R', 'P', 'U', 'N', 'C', 'H'};

// At least 8 bytes, the first 8 being the punch packet.
bool eh_pacote_de_furo(std::span<const std::uint8_t> datagrama);

struct ResultadoDoFuro {
  std::uint64_t recebidos = 0;
  std::vector<EnderecoSocket> prefletidos;
};

struct OpcoesDoFuro {
  TemposDaConexaoQuic tempos;
  // Punch packets from addresses no peer should send from (loopback unless
  // allowed, link-local, unspecified) are ignored.
  bool aceitar_loopback = false;
};

// Cannot fail: send and receive errors are logged and skipped.
boost::asio::awaitable<ResultadoDoFuro> furar(std::shared_ptr<SocketDoFuro> socket,
                                              std::vector<EnderecoSocket> candidatos_do_peer, OpcoesDoFuro opcoes,
                                              RelogioDeEspera& relogio);

// A second handle on the punch socket's port; closed when dropped.
class DescritorDuplicado {
 public:
  static std::optional<DescritorDuplicado> de(const SocketUdp& socket);
  DescritorDuplicado(DescritorDuplicado&& o) noexcept;
  DescritorDuplicado& operator=(DescritorDuplicado&&) = delete;
  ~DescritorDuplicado();
  int fd() const { return fd_; }
  const std::optional<EnderecoSocket>& local() const { return local_; }

 private:
  DescritorDuplicado(int fd, std::optional<EnderecoSocket> local) : fd_(fd), local_(std::move(local)) {}
  int fd_;
  std::optional<EnderecoSocket> local_;
};

// Never ends by itself: every interval, a punch packet to every target.
boost::asio::awaitable<void> keepalive_do_furo(std::shared_ptr<DescritorDuplicado> socket,
                                               std::vector<EnderecoSocket> alvos,
                                               TemposDaConexaoQuic::Duracao intervalo, RelogioDeEspera& relogio);

// Starts the keepalive on a duplicate of `socket`; an empty task when the
// duplicate cannot be made (the race then goes on without it).
Tarefa iniciar_keepalive_do_furo(const boost::asio::any_io_executor& ex, const SocketUdp& socket,
                                 std::vector<EnderecoSocket> alvos, TemposDaConexaoQuic::Duracao intervalo,
                                 RelogioDeEspera& relogio);

}  // namespace qor::transport

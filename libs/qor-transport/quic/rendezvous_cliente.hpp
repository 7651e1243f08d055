#pragma once
// The rendezvous client: asks a rendezvous point, from the punch socket,
// under which public address that socket is seen, retransmitting the same
// request with a longer wait each time.
//
// Both queries of a set-up may run at once on one socket: a datagram goes to
// whichever reads first, and one that came from another address only spends
// the attempt of the query that read it.
#include <expected>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "qor-transport/quic/endereco_socket.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"
#include "qor-transport/quic/socket_do_furo.hpp"
#include "qor-transport/quic/tempos_da_conexao_quic.hpp"

namespace qor::transport {

inline constexpr const char* kAlvoQuic = "qor_transport::quic";

boost::asio::awaitable<std::expected<EnderecoSocket, ErroDeTransporte>> consultar_rendezvous(
    std::shared_ptr<SocketDoFuro> socket, EnderecoSocket rendezvous, TemposDaConexaoQuic tempos,
    RelogioDeEspera& relogio);

// Nothing at once without an address; a failure gives nothing, silently.
boost::asio::awaitable<std::optional<EnderecoSocket>> consultar_rendezvous_v4(std::shared_ptr<SocketDoFuro> socket,
                                                                              std::optional<EnderecoSocket> rendezvous,
                                                                              TemposDaConexaoQuic tempos,
                                                                              RelogioDeEspera& relogio);
// The same; a failure is logged at INFO.
boost::asio::awaitable<std::optional<EnderecoSocket>> consultar_rendezvous_v6(std::shared_ptr<SocketDoFuro> socket,
                                                                              std::optional<EnderecoSocket> rendezvous,
                                                                              TemposDaConexaoQuic tempos,
                                                                              RelogioDeEspera& relogio);

}  // namespace qor::transport

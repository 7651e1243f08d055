#pragma once
// The signalling server inside the desktop window, for a local network: no
// account store, no session log, plain WebSocket; the rendezvous responder
// and the relay beside it on free UDP ports.
#include <cstdint>
#include <expected>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "qor-proto/endereco.hpp"
#include "qor-signal/erro_do_servidor.hpp"

namespace qor::signal {

// Any routable public IPv4 address serves: the probe sends nothing, it only
// asks the system which local address would reach it.
inline const proto::EnderecoSocket kAlvoDaSondagem = *proto::EnderecoSocket::from_str("198.41.0.4:53");

// Binds a listener on every local IPv4 interface at `porta` and starts the
// server on the current coroutine's context, where it runs until the
// context ends; gives the bound address, or the bind's system error text.
boost::asio::awaitable<std::expected<proto::EnderecoSocket, ErroDoServidor>> escutar_embutido(std::uint16_t porta);

// This machine's IPv4 address towards `alvo`, with `porta`; none when it
// has no route there.
std::optional<proto::EnderecoSocket> descobrir_ipv4_local(std::uint16_t porta,
                                                         const proto::EnderecoSocket& alvo = kAlvoDaSondagem);

}  // namespace qor::signal

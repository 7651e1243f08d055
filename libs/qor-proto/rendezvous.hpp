#pragma once
// The rendezvous request: a peer sends 48 bytes from its QUIC socket to a
// rendezvous point, which answers with the sender's address as it saw it,
// as plain socket-address text ("203.0.113.7:50000", "[fd00::7]:50000").
// The point keeps no state between datagrams and answers nothing else.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "qor-proto/endereco.hpp"

namespace qor::proto {

inline constexpr std::size_t kTamanhoDoPedidoRendezvous = 48;
// A client reads at most this much of a reply; the longest address text is shorter.
inline constexpr std::size_t kTamanhoMaximoDaResposta = 64;

struct PedidoRendezvous {
  // "QORRDV01" and 40 zero bytes; the same bytes on every retransmission.
  static std::array<std::uint8_t, kTamanhoDoPedidoRendezvous> novo();
};

// The address a reply names, or nothing when the reply is not exactly a
// socket address (no blanks, no line end, no host name).
std::optional<EnderecoSocket> ler_resposta_rendezvous(std::span<const std::uint8_t> resposta);

// What a rendezvous point sends back to `origem` for `datagrama`: its text
// for a 48-byte request that begins with the magic, else nothing.
std::optional<std::string> responder_rendezvous(std::span<const std::uint8_t> datagrama, const EnderecoSocket& origem);

}  // namespace qor::proto

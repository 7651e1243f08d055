#pragma once
// For tests and the signalling benchmark: an attack on a running server from
// many machines at once. Each attacker is one WebSocket client bound to its
// own loopback source address (127.1.x.y, so the server's per-address limits
// see as many addresses as attackers); it registers, sends its messages (all
// aimed at one peer, or guessed resume tokens), then a ping, and reads until
// the pong, so when it is done the server has handled everything it sent.
// Every attacker stays connected until the last one is done; then all go.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qor-proto/peer_id.hpp"

namespace qor::signal::testes {

enum class Ataque {
  Pedidos,    // `connect` to the target
  Retomadas,  // `resume` of made-up sessions with made-up tokens
};

struct Enxurrada {
  std::uint16_t porta = 0;  // the server's WebSocket port on 127.0.0.1
  Ataque ataque = Ataque::Pedidos;
  proto::PeerId alvo;
  std::size_t atacantes = 500;  // one source address each, at most 62,500
  std::size_t mensagens_por_atacante = 4;
  std::size_t ao_mesmo_tempo = 64;  // attackers connecting at once
  std::chrono::seconds prazo{30};   // for each attacker's connection and each read
};

struct ResultadoDaEnxurrada {
  std::size_t prontos = 0;  // attackers that got their pong
  std::size_t falhas = 0;   // attackers that could not connect, register or read
  // The server's `error` answers, by their text.
  std::map<std::string, std::size_t> erros;
  std::size_t outras_respostas = 0;
};

boost::asio::awaitable<ResultadoDaEnxurrada> inundar(Enxurrada e);

}  // namespace qor::signal::testes

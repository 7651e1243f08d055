#pragma once
// The whole life of the unattended agent (`qorbridge --agente`): it keeps
// the privileged helper's server running, gathers what hosting needs, and
// keeps a signalling connection of its own open for ever, reconnecting with
// a growing wait and running the session loop on each live connection.
//
//   starting -> helper only (no credential; final)
//            -> connecting -> connected (session loop) -> waiting -> connecting ...
//            -> the ID error (the only end)
//
// Log target qorbridge::agente.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qor-app/agente/estado_do_agente.hpp"

namespace qor::app {

inline constexpr std::string_view kErroSemId = "sem ID nesta máquina (não consegui ler nem criar o arquivo)";

// The wait before the next attempt after `tentativas` failed ones in a row
// (the first after a lost connection counts as one): 1, 2, 4, 8, 16, 30 s.
std::chrono::seconds espera_de_reconexao(std::uint32_t tentativas);

boost::asio::awaitable<std::expected<void, std::string>> rodar_agente(MeiosDoAgente meios);

// The helper's server, started again 5 s after each failure; ends when the
// server returns without error.
boost::asio::awaitable<void> manter_ajudante(ServirAjudante servir, transport::RelogioDeEspera* relogio);

}  // namespace qor::app

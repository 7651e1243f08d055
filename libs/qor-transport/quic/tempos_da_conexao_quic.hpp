#pragma once
// Every wait of the QUIC set-up (rendezvous, punching, direct race, relay).
// Sessions use the defaults; tests shrink them so the suite stays fast.
#include <chrono>

namespace qor::transport {

struct TemposDaConexaoQuic {
  using Duracao = std::chrono::steady_clock::duration;
  // Rendezvous attempt n waits primeira + n × acrescimo for its answer.
  Duracao rendezvous_primeira_espera = std::chrono::milliseconds(150);
  Duracao rendezvous_acrescimo = std::chrono::milliseconds(100);
  unsigned rendezvous_tentativas = 8;
  Duracao prazo_do_furo = std::chrono::seconds(2);
  Duracao intervalo_do_furo = std::chrono::milliseconds(40);
  Duracao prazo_apos_o_primeiro_furo = std::chrono::milliseconds(150);
  Duracao intervalo_do_keepalive = std::chrono::milliseconds(50);
  Duracao prazo_da_corrida = std::chrono::seconds(8);
  unsigned registros_no_relay = 4;
  Duracao intervalo_dos_registros = std::chrono::milliseconds(30);
  Duracao espera_do_viewer_no_relay = std::chrono::milliseconds(120);
  Duracao prazo_do_relay = std::chrono::seconds(6);
};

}  // namespace qor::transport

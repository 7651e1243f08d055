#pragma once
// What the unattended agent keeps for its whole life, across signalling
// connections, and what it is given to run with. Only the agent's own task
// touches `EstadoDoAgente`; the credential, the settings and the trail are
// shared with the hosted sessions behind their own mutexes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-app/ajustes_do_host.hpp"
#include "qor-app/hospedagem/hospedar_sessao.hpp"
#include "qor-app/hospedagem/passe_de_retomada.hpp"
#include "qor-app/hospedagem/sessao_hospedada.hpp"
#include "qor-host/sessao/parametros_da_sessao.hpp"
#include "qor-proto/texto_secreto.hpp"
#include "qor-session/bloqueio.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::app {

inline constexpr std::string_view kAlvoAgente = "qorbridge::agente";

struct EstadoDoAgente {
  EstadoDoAgente(std::shared_ptr<CredencialDoHost> c, std::shared_ptr<AjustesCompartilhados> a,
                 std::shared_ptr<host::TrilhaCompartilhada> t)
      : credencial(std::move(c)), ajustes(std::move(a)), trilha(std::move(t)), bloqueio(ajustes->copia().limites) {}

  std::shared_ptr<CredencialDoHost> credencial;
  std::shared_ptr<AjustesCompartilhados> ajustes;
  std::shared_ptr<host::TrilhaCompartilhada> trilha;
  // Keyed by the address the server observed; kept for the agent's life, so
  // a reconnection does not forget who guessed wrong.
  session::BloqueioPorOrigem bloqueio;
  std::optional<PasseDeRetomada> passe;
  std::optional<SessaoHospedada> sessao;  // the one session slot

  // Of the session in the slot, kept across reconnections so a restart
  // hosts it as it was accepted.
  bool suspensa = false;
  std::optional<std::string> origem;
  std::vector<proto::TransportKind> transportes;
  std::vector<proto::CodecKind> codecs;
  std::optional<proto::Politicas> politicas;  // the request's, else the welcome's
};

using AbrirSinalizacaoDoAgente = std::function<boost::asio::awaitable<transport::ResultadoDaSinalizacao>(
    std::string url, proto::PeerId id, std::optional<proto::TextoSecreto> token,
    std::optional<std::filesystem::path> certificado)>;

// Serves the privileged helper's socket; returns only when it can no longer.
using ServirAjudante = std::function<boost::asio::awaitable<std::expected<void, std::string>>()>;

struct MeiosDoAgente {
  MeiosDaHospedagem hospedagem;
  // The lockout's instants and the waits between attempts.
  transport::RelogioDeEspera* relogio = &transport::relogio_do_sistema();
  AbrirSinalizacaoDoAgente abrir;  // the signalling client's when empty
  ServirAjudante servir_ajudante;
};

}  // namespace qor::app

#pragma once
// The whole life of one viewer tab's session, as seen from the network:
//
//   connecting -> connected (one round of the session loop) -> dropped ->
//   reconnecting (pause, then resume or a new request) -> connected ...
//
// It ends when the first connection fails, when a round ends without a drop
// (the host ended it, the tab went away, an error), when a reconnection
// meets a failure no retry can mend (a wrong password, a refusal), or when
// the task is cancelled. Pauses between attempts: 1, 2, 4, 8, 8 … s, from 1 s
// again after every connection. Input typed while no connection exists is
// dropped before the next round starts.
//
// Runs as one task on the async runtime; its status events wait for room in
// the tab's channel (a closed channel drops them). The receivers are the
// supervisor's between rounds.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qor-proto/peer_id.hpp"
#include "qor-proto/segredo_pake.hpp"
#include "qor-proto/texto_secreto.hpp"
#include "qor-viewer/sessao/canal_da_aba.hpp"
#include "qor-viewer/sessao/laco_da_sessao.hpp"
#include "qor-viewer/sessao/reconectar_por_ice.hpp"
#include "qor-viewer/sessao/tocar_audio.hpp"

namespace qor::viewer {

inline constexpr std::chrono::seconds kPausaDoSupervisor{1};
inline constexpr std::chrono::seconds kPausaMaximaDoSupervisor{8};

// One round over a connection; the product's is `laco_da_sessao_do_viewer`.
// By reference: no argument object is made in the awaiting expression (g++ 12
// mishandles those); the callee moves them into the coroutine it starts.
using RodarRodada = std::function<boost::asio::awaitable<FimDaRodada>(ConexaoDaRodada&&, EntradasDaRodada&&)>;

// Where tests replace the network and the clock: empty values are the product's.
struct AjustesDoSupervisor {
  // Connects (new request without a resume, or the resume).
  EstabelecerConexao estabelecer;
  RodarRodada rodada;
  transport::RelogioDeEspera* relogio = nullptr;
  AjustesDaConexao conexao;
  AjustesDaRodada da_rodada;
};

// A coroutine: name every argument before the call (g++ 12 destroys a
// temporary coroutine argument twice). `senha` as typed; `certificado`: extra certificates (PEM) to trust for a
// wss server; `downloads`: the folder for received files (without one, the
// per-user private folder).
boost::asio::awaitable<std::expected<void, ErroDoViewer>> supervisionar_sessao(
    std::string url, proto::PeerId host, std::string senha, std::optional<proto::SegredoPake> segredo,
    std::optional<std::filesystem::path> certificado, std::optional<proto::TextoSecreto> token,
    std::optional<std::filesystem::path> downloads, FlagDeMudo mudo, RemetenteDeEventos eventos,
    Receptor<proto::InputEvent> input_rx, Receptor<ComandoDaSessao> comandos_rx, AjustesDoSupervisor ajustes = {});

}  // namespace qor::viewer

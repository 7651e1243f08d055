#pragma once
// Bringing a dropped session back. Five attempts, each after a pause that
// starts at 1 s and doubles after every failure (1, 2, 4, 8, 16 s):
// - QUIC has no ICE restart: every attempt fails, and so does the procedure;
// - WebRTC: this stack cannot restart ICE, so once the pause is over a peer
//   connection that came back by itself is taken as it is (`Voltou`), a
//   closed one ends the procedure, and otherwise the connection is built
//   again through the session's resume path (a new signalling connection
//   resumes the session; the host rebuilds its side on `PeerResumed`) and
//   authenticated anew, so the person at the host is not asked again
//   (`Refeita`). The superseded signalling connection is then closed.
// Failures that another try cannot mend (a wrong password, a refusal, an
// unknown session, no resume token) end at once: retrying would only hand a
// guesser more tries.
//
// Runs inside the session loop's task, which handles nothing else meanwhile.
// Status lines are offered without waiting; `ConexaoAtiva` waits for room.
#include <chrono>
#include <functional>
#include <optional>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "qor-base/vigia.hpp"
#include "qor-transport/estado_da_conexao.hpp"
#include "qor-viewer/conexao/conexao.hpp"
#include "qor-viewer/sessao/canal_da_aba.hpp"

namespace qor::viewer {

inline constexpr std::string_view kAlvoSessao = "qor_viewer::sessao";
inline constexpr int kTentativasDeReconexao = 5;
inline constexpr std::chrono::seconds kPrimeiraPausa{1};
inline constexpr std::chrono::seconds kPausaMaxima{16};
inline constexpr std::chrono::seconds kEsperaDaReconexao{10};

using EstabelecerConexao = std::function<boost::asio::awaitable<std::expected<ConexaoEstabelecida, ErroDoViewer>>(
    const PedidoDeConexao&, const std::optional<Retomada>&, const AjustesDaConexao&)>;
using Dormir = std::function<boost::asio::awaitable<void>(std::chrono::steady_clock::duration)>;

struct AjustesDaReconexao {
  // Empty: the system's clock and `estabelecer_conexao`.
  Dormir dormir;
  EstabelecerConexao estabelecer;
  AjustesDaConexao conexao;
};

namespace reconexao {
// The same connection came back.
struct Voltou {};
// A new connection of the same session.
struct Refeita {
  ConexaoEstabelecida conexao;
};
// Gave up; `erro` tells why when it was a failure no retry could mend.
struct Desistiu {
  std::optional<ErroDoViewer> erro;
};
}  // namespace reconexao
using ResultadoDaReconexao = std::variant<reconexao::Voltou, reconexao::Refeita, reconexao::Desistiu>;

// A copy of every input (the secrets cloned), for an attempt that changes one.
PedidoDeConexao clonar_pedido(const PedidoDeConexao& pedido);

boost::asio::awaitable<ResultadoDaReconexao> reconectar_por_ice(
    const TransporteDaSessao& transporte, LeitorDaVigia<transport::EstadoDaConexao>& estado,
    std::optional<RemetenteDeEventos>& eventos, const PedidoDeConexao& pedido,
    const std::optional<Retomada>& retomada, const AjustesDaReconexao& ajustes = {});

}  // namespace qor::viewer

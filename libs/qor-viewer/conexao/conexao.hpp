#pragma once
// The viewer's connection set-up: from nothing to an authenticated session
// with one host. In order:
//
//   signalling connected -> logged in (with an account) -> waiting for the
//   resume answer or for acceptance -> transport chosen -> QUIC attempt
//   (with a rendezvous) -> WebRTC negotiation (without one, or after QUIC
//   failed) -> control channel open -> authenticated (side A)
//
// Each wait on the server (login, acceptance or resume, the WebRTC control
// channel) has one deadline of `espera` from its start; events never move
// it. The set-up reads the signalling events itself until the transport is
// chosen, then hands them to the splitter (QUIC) or the watcher (WebRTC),
// which outlive it. Runs on the async runtime; everything it borrows must
// outlive the call.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-auth/fonte_do_segredo.hpp"
#include "qor-auth/segredos.hpp"
#include "qor-base/canal.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/segredo_pake.hpp"
#include "qor-proto/session_password.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-proto/texto_secreto.hpp"
#include "qor-transport/canal_de_controle.hpp"
#include "qor-transport/midia/midia_quic_recepcao.hpp"
#include "qor-transport/quic/conectar_quic.hpp"
#include "qor-transport/quic/sessao_quic.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"
#include "qor-viewer/erro_do_viewer.hpp"

namespace qor::viewer {

inline constexpr std::size_t kCapacidadeDeVideo = 4;
inline constexpr std::size_t kCapacidadeDeAudio = 8;
inline constexpr std::chrono::seconds kEsperaDosCandidatos{15};
inline constexpr std::chrono::seconds kEsperaDoSupervisor{120};
inline constexpr std::string_view kMaquinaDoLogin = "qor-viewer";

struct ContaDeOrganizacao {
  std::string email;
  proto::TextoSecreto senha;
};

// What every attempt of one session is made with.
struct PedidoDeConexao {
  std::chrono::steady_clock::duration espera = kEsperaDoSupervisor;
  std::string url;
  // As the caller normalised it; may be empty.
  proto::SessionPassword senha = proto::SessionPassword::from_user_input("");
  // Replaces the password when present.
  std::optional<proto::SegredoPake> segredo;
  // Extra certificates (PEM) to trust for a wss server.
  std::optional<std::filesystem::path> certificado;
  std::optional<proto::TextoSecreto> token;
  std::optional<ContaDeOrganizacao> conta;
  proto::PeerId host;
  // The no-password mode's pass phrase, a setting every peer shares.
  std::string frase_sem_senha{auth::kFraseSemSenhaPadrao};
};

// The session's (ID, resume token) as the supervisor keeps it.
struct Retomada {
  proto::SessionId sessao;
  proto::TextoSecreto token;
};

// Where the network is narrowed or stretched (tests on one machine); the
// defaults are the product's.
struct AjustesDaConexao {
  transport::AjustesDaConexaoQuic quic;
  // ICE gathers on these addresses only; empty: all of them.
  std::vector<std::string> enderecos_locais;
  transport::OpcoesDeSinalizacao sinalizacao;
};

using TransporteDaSessao = std::variant<std::shared_ptr<transport::SessaoQuic>, std::shared_ptr<transport::PeerWebRtc>>;

struct ConexaoEstabelecida {
  // The session keeps it: its `disconnect` goes on it at the end.
  transport::Sinalizacao sinalizacao;
  std::string fp_host;
  std::string fp_viewer;
  std::unique_ptr<transport::CanalDeControle> canal;
  Receptor<transport::QuadroRecebido> video;
  Receptor<transport::AudioRecebido> audio;
  TransporteDaSessao transporte;
  // QUIC only.
  std::optional<Receptor<transport::PedidoDeReenvio>> reenvios;
  proto::SessionId sessao;
  // The target, or the peer the resume answer named.
  proto::PeerId host;
};

// A password-free request gives the no-password mode with the request's phrase.
auth::FonteDoSegredo fonte_do_segredo(const PedidoDeConexao& pedido);

boost::asio::awaitable<std::expected<ConexaoEstabelecida, ErroDoViewer>> estabelecer_conexao(
    const PedidoDeConexao& pedido, const std::optional<Retomada>& retomada, const AjustesDaConexao& ajustes);

boost::asio::awaitable<std::expected<ConexaoEstabelecida, ErroDoViewer>> conectar_ao_host(
    const PedidoDeConexao& pedido, const AjustesDaConexao& ajustes);

}  // namespace qor::viewer

#pragma once
// The WebRTC fallback between viewer and host, when QUIC cannot be set up.
//
// The viewer (`Offerer`) makes the record, which creates the "qor-control"
// data channel, prepares its receivers (`receber_tracks`), sends its offer
// (`enviar_offer`), waits for the control channel, reads both descriptions
// and runs the key exchange over the channel. The host (`Answerer`) makes the
// record, adds its tracks, and runs `tratar_sinal_webrtc` on every relay
// payload of the session, which answers the offer; then it waits for the
// channel the viewer opened and runs the key exchange the same way.
//
// Threads: the stack's callbacks run on the peer connection's strand; the
// operations may be awaited from any executor. `tratar_sinal_webrtc` is the
// only code that sets a remote description: run it from one task per session,
// one payload after the other.
//
// This stack cannot restart ICE: `enviar_offer` with a restart fails, and the
// viewer builds a new record and authenticates again instead.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-auth/contexto_handshake.hpp"
#include "qor-auth/fonte_do_segredo.hpp"
#include "qor-auth/handshake.hpp"
#include "qor-base/canal.hpp"
#include "qor-base/vigia.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/relay_payload.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-transport/canal_de_controle.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/estado_da_conexao.hpp"
#include "qor-transport/papel_do_peer.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"
#include "qor-transport/webrtc/webrtc_conexao.hpp"
#include "qor-transport/webrtc/webrtc_fragmentos.hpp"

namespace qor::transport {

inline constexpr std::string_view kAlvoPeer = "qor_transport::peer";
inline constexpr std::string_view kRotuloDeControle = "qor-control";

struct PeerWebRtc {
  Sinalizacao sinalizacao;
  std::unique_ptr<ConexaoWebRtc> conexao_webrtc;
  struct Pendentes {
    std::mutex mutex;
    std::vector<CandidatoIce> lista;
  };
  std::shared_ptr<Pendentes> candidatos_pendentes = std::make_shared<Pendentes>();
  LeitorDaVigia<EstadoDaConexao> estado;
  std::uint64_t sessao = 0;
  // Where the control data channel arrives; one waiter at a time takes the
  // token to read it.
  Receptor<std::shared_ptr<CanalDeDadosWebRtc>> canais_de_dados;
  Receptor<int> vez_de_ler;
  Remetente<int> devolver_vez;
  PapelDoPeer papel = PapelDoPeer::Offerer;
  boost::asio::any_io_executor executor;

  PeerWebRtc(Sinalizacao s, LeitorDaVigia<EstadoDaConexao> e, std::uint64_t sessao_, PapelDoPeer papel_,
             boost::asio::any_io_executor ex)
      : sinalizacao(std::move(s)), estado(std::move(e)), sessao(sessao_), papel(papel_), executor(std::move(ex)) {}
  ~PeerWebRtc();
};

// How the stack's connection state is published: new and connecting are
// Connecting, closed and unspecified are Closed.
EstadoDaConexao estado_da_conexao(EstadoDaPilha estado);

// The ICE servers of the signalling connection's welcome. `enderecos_locais`
// narrows ICE to those addresses (tests gather on loopback only).
std::expected<std::shared_ptr<PeerWebRtc>, ErroDeTransporte> criar_peer(
    const boost::asio::any_io_executor& executor, Sinalizacao sinalizacao, std::vector<proto::IceServer> ice_servers,
    std::uint64_t sessao, PapelDoPeer papel, std::vector<std::string> enderecos_locais = {});

boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar_offer(PeerWebRtc& peer, bool ice_restart);

// Never fails: a candidate the stack refuses is logged and the next is tried.
void aplicar_candidatos_pendentes(PeerWebRtc& peer);

std::expected<auth::ContextoHandshake, ErroDeTransporte> ler_descricoes(const PeerWebRtc& peer, proto::PeerId viewer,
                                                                       proto::PeerId host);

// The session's signalling handler for the WebRTC fallback.
boost::asio::awaitable<std::expected<void, ErroDeTransporte>> tratar_sinal_webrtc(PeerWebRtc& peer,
                                                                                  const proto::RelayPayload& payload);

// The WebRTC control channel once the key exchange succeeded. `enviar` may be
// called from several tasks at once; `receber` by one reader at a time, and
// an abandoned `receber` loses nothing.
class AuthenticatedChannel final : public CanalDeControle {
 public:
  AuthenticatedChannel(std::shared_ptr<CanalDeDadosWebRtc> canal, Receptor<std::vector<std::uint8_t>> mensagens,
                       auth::SessionKey chave);
  boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar(std::vector<std::uint8_t> mensagem) override;
  boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> receber() override;
  std::uint64_t bytes_pendentes() const override;
  std::string depuracao() const override { return "AuthenticatedChannel"; }

 private:
  std::shared_ptr<CanalDeDadosWebRtc> canal_;
  Receptor<std::vector<std::uint8_t>> mensagens_;
  auth::SessionKey chave_;
  std::mutex envio_;
};

// The open "qor-control" channel before the key exchange.
class CanalDeDadosPendente {
 public:
  CanalDeDadosPendente(std::shared_ptr<CanalDeDadosWebRtc> canal, Receptor<std::vector<std::uint8_t>> mensagens)
      : canal_de_dados(std::move(canal)), mensagens(std::move(mensagens)) {}
  // Each expected message is awaited at most 20 s.
  boost::asio::awaitable<std::expected<std::unique_ptr<AuthenticatedChannel>, ErroDeTransporte>> autenticar(
      PapelDoPeer papel, auth::FonteDoSegredo fonte, auth::ContextoHandshake contexto) &&;

  std::shared_ptr<CanalDeDadosWebRtc> canal_de_dados;
  Receptor<std::vector<std::uint8_t>> mensagens;
};

// No deadline of its own: the caller bounds the wait.
boost::asio::awaitable<std::expected<CanalDeDadosPendente, ErroDeTransporte>> aguardar_canal_de_controle(
    PeerWebRtc& peer);

}  // namespace qor::transport

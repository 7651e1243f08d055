#pragma once
// What one round of the session loop needs of its transport, whatever it is:
// its name for the telemetry, its connection state, the round-trip time,
// bringing a dropped connection back, and closing. One adapter per transport
// (QUIC, WebRTC) over the handles the set-up built; tests give a double.
//
// Used from the round's task only; `estado` may be read from any task.
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "qor-base/vigia.hpp"
#include "qor-transport/estado_da_conexao.hpp"
#include "qor-viewer/conexao/conexao.hpp"
#include "qor-viewer/sessao/canal_da_aba.hpp"
#include "qor-viewer/sessao/reconectar_por_ice.hpp"

namespace qor::viewer {

class TransporteDaRodada {
 public:
  virtual ~TransporteDaRodada() = default;
  // "QUIC" or "WebRTC".
  virtual std::string_view nome() const = 0;
  virtual LeitorDaVigia<transport::EstadoDaConexao> estado() const = 0;
  // Known for QUIC only.
  virtual std::optional<std::chrono::nanoseconds> rtt() const = 0;
  // The connection failed or stayed down: try to bring it back.
  virtual boost::asio::awaitable<ResultadoDaReconexao> reconectar(LeitorDaVigia<transport::EstadoDaConexao>& estado,
                                                                  std::optional<RemetenteDeEventos>& eventos) = 0;
  // Closes the connection; `sessao` is told to the peer's own signalling
  // handle where the transport has one. Never fails.
  virtual void fechar(proto::SessionId sessao) = 0;
};

// What the WebRTC adapter rebuilds a connection with.
struct ContextoDaReconexao {
  PedidoDeConexao pedido;
  std::optional<Retomada> retomada;
  AjustesDaReconexao ajustes;
};

std::unique_ptr<TransporteDaRodada> transporte_quic(std::shared_ptr<transport::SessaoQuic> sessao);
std::unique_ptr<TransporteDaRodada> transporte_webrtc(std::shared_ptr<transport::PeerWebRtc> peer,
                                                      ContextoDaReconexao contexto);

// The round-trip time in whole milliseconds, saturating at 2^32 − 1.
std::optional<std::uint32_t> rtt_em_ms(const TransporteDaRodada& transporte);

// What one round runs over.
struct ConexaoDaRodada {
  transport::Sinalizacao sinalizacao;
  std::unique_ptr<transport::CanalDeControle> canal;
  Receptor<transport::QuadroRecebido> video;
  Receptor<transport::AudioRecebido> audio;
  std::unique_ptr<TransporteDaRodada> transporte;
  // QUIC only.
  std::optional<Receptor<transport::PedidoDeReenvio>> reenvios;
  proto::SessionId sessao;
};

// The set-up's connection with the adapter of its transport.
ConexaoDaRodada para_a_rodada(ConexaoEstabelecida conexao, ContextoDaReconexao contexto);

}  // namespace qor::viewer

#include "qor-viewer/sessao/transporte_da_rodada.hpp"

#include <limits>
#include <utility>

#include "qor-base/log.hpp"

namespace qor::viewer {

namespace net = boost::asio;
using transport::EstadoDaConexao;

namespace {

class TransporteQuic final : public TransporteDaRodada {
 public:
  explicit TransporteQuic(std::shared_ptr<transport::SessaoQuic> s) : sessao_(std::move(s)) {}
  std::string_view nome() const override { return "QUIC"; }
  LeitorDaVigia<EstadoDaConexao> estado() const override { return sessao_->estado(); }
  std::optional<std::chrono::nanoseconds> rtt() const override { return sessao_->rtt(); }
  net::awaitable<ResultadoDaReconexao> reconectar(LeitorDaVigia<EstadoDaConexao>& estado,
                                                  std::optional<RemetenteDeEventos>& eventos) override {
    // QUIC has no recovery of its own; the procedure says so on every try.
    const TransporteDaSessao t{sessao_};
    const PedidoDeConexao pedido;
    const std::optional<Retomada> sem_retomada;
    co_return co_await reconectar_por_ice(t, estado, eventos, pedido, sem_retomada);
  }
  void fechar(proto::SessionId) override { sessao_->encerrar(); }

 private:
  std::shared_ptr<transport::SessaoQuic> sessao_;
};

class TransporteWebRtc final : public TransporteDaRodada {
 public:
  TransporteWebRtc(std::shared_ptr<transport::PeerWebRtc> p, ContextoDaReconexao c)
      : peer_(std::move(p)), contexto_(std::move(c)) {}
  std::string_view nome() const override { return "WebRTC"; }
  LeitorDaVigia<EstadoDaConexao> estado() const override { return peer_->estado; }
  std::optional<std::chrono::nanoseconds> rtt() const override { return std::nullopt; }
  net::awaitable<ResultadoDaReconexao> reconectar(LeitorDaVigia<EstadoDaConexao>& estado,
                                                  std::optional<RemetenteDeEventos>& eventos) override {
    const TransporteDaSessao t{peer_};
    co_return co_await reconectar_por_ice(t, estado, eventos, contexto_.pedido, contexto_.retomada,
                                          contexto_.ajustes);
  }
  void fechar(proto::SessionId sessao) override {
    if (!peer_) return;
    (void)peer_->sinalizacao.desconectar(sessao);
    // The peer connection closes when its last holder lets it go.
    peer_.reset();
  }

 private:
  std::shared_ptr<transport::PeerWebRtc> peer_;
  ContextoDaReconexao contexto_;
};

}  // namespace

std::unique_ptr<TransporteDaRodada> transporte_quic(std::shared_ptr<transport::SessaoQuic> sessao) {
  return std::make_unique<TransporteQuic>(std::move(sessao));
}

std::unique_ptr<TransporteDaRodada> transporte_webrtc(std::shared_ptr<transport::PeerWebRtc> peer,
                                                      ContextoDaReconexao contexto) {
  return std::make_unique<TransporteWebRtc>(std::move(peer), std::move(contexto));
}

std::optional<std::uint32_t> rtt_em_ms(const TransporteDaRodada& transporte) {
  auto rtt = transporte.rtt();
  if (!rtt) return std::nullopt;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*rtt).count();
  if (ms <= 0) return 0;
  constexpr auto teto = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint64_t>(ms) >= teto ? teto : static_cast<std::uint32_t>(ms);
}

ConexaoDaRodada para_a_rodada(ConexaoEstabelecida c, ContextoDaReconexao contexto) {
  std::unique_ptr<TransporteDaRodada> transporte;
  if (auto* q = std::get_if<std::shared_ptr<transport::SessaoQuic>>(&c.transporte))
    transporte = transporte_quic(std::move(*q));
  else
    transporte = transporte_webrtc(std::get<std::shared_ptr<transport::PeerWebRtc>>(std::move(c.transporte)),
                                   std::move(contexto));
  return ConexaoDaRodada{std::move(c.sinalizacao), std::move(c.canal),      std::move(c.video),
                         std::move(c.audio),       std::move(transporte),   std::move(c.reenvios),
                         c.sessao};
}

}  // namespace qor::viewer

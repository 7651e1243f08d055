#include "qor-host/sessao/bombear_sinalizacao.hpp"

#include <variant>

#include "qor-base/log.hpp"

namespace qor::host {

namespace {

constexpr std::string_view kAlvo = "qor_host::sessao";

using Resultado = std::expected<void, transport::ErroDeTransporte>;

// QUIC's negotiation never applies to a WebRTC session: it is caught here,
// before the peer sees it.
bool eh_da_negociacao_quic(const proto::RelayPayload& p) {
  return std::holds_alternative<proto::RelayPayload::QuicEndpoint>(p.v) ||
         std::holds_alternative<proto::RelayPayload::PunchNow>(p.v);
}

boost::asio::awaitable<Resultado> tratar_payload(transport::PeerWebRtc& peer, const proto::RelayPayload& payload) {
  if (std::holds_alternative<proto::RelayPayload::QuicDesistiu>(payload.v)) co_return Resultado{};
  if (eh_da_negociacao_quic(payload)) {
    QOR_LOG_WARN(transport::kAlvoPeer, "payload QUIC recebido numa sessão WebRTC; ignorando");
    co_return Resultado{};
  }
  auto r = co_await transport::tratar_sinal_webrtc(peer, payload);
  if (r && std::holds_alternative<proto::RelayPayload::Offer>(payload.v))
    QOR_LOG_DEBUG(transport::kAlvoPeer, "answer enviada", log::campo("sessao", peer.sessao));
  co_return r;
}

}  // namespace

boost::asio::awaitable<void> bombear_sinalizacao_da_sessao(std::shared_ptr<transport::PeerWebRtc> peer,
                                                          Receptor<proto::RelayPayload> payloads) {
  for (;;) {
    auto payload = co_await payloads.receber();
    if (!payload) break;
    auto r = co_await tratar_payload(*peer, *payload);
    if (!r) QOR_LOG_WARN(kAlvo, "falha ao processar sinalização", log::campo("erro", r.error().texto()));
  }
  QOR_LOG_DEBUG(kAlvo, "sinalização desta sessão encerrada");
  peer.reset();
}

}  // namespace qor::host

#include "qor-viewer/conexao/tarefas_de_sinalizacao.hpp"

#include <variant>

#include "qor-base/log.hpp"
#include "qor-proto/depuracao.hpp"
#include "qor-transport/sinalizacao/sinalizacao_depuracao.hpp"

namespace qor::viewer {

namespace net = boost::asio;
namespace ev = transport::evento;

namespace {

bool eh_de_quic(const proto::RelayPayload& p) {
  return std::holds_alternative<proto::RelayPayload::QuicEndpoint>(p.v) ||
         std::holds_alternative<proto::RelayPayload::PunchNow>(p.v) ||
         std::holds_alternative<proto::RelayPayload::QuicDesistiu>(p.v);
}

}  // namespace

net::awaitable<void> encaminhar_eventos(transport::ReceptorDeSinalizacao stream, Remetente<proto::RelayPayload> payloads,
                                        Remetente<transport::EventoDeSinalizacao> eventos) {
  for (;;) {
    auto e = co_await stream.receber();
    if (!e) co_return;
    if (auto* r = std::get_if<ev::Relay>(&*e)) {
      // A closed channel is no error: the copy is dropped.
      payloads.tentar_enviar(r->payload);
      if (eh_de_quic(r->payload)) continue;
    }
    eventos.tentar_enviar(std::move(*e));
  }
}

SaidasDoSeparador iniciar_separador(const net::any_io_executor& executor, transport::ReceptorDeSinalizacao stream) {
  auto p = criar_canal<proto::RelayPayload>(executor);
  auto e = criar_canal<transport::EventoDeSinalizacao>(executor);
  iniciar_destacada(executor, encaminhar_eventos(std::move(stream), std::move(p.first), std::move(e.first)),
                    "encaminhar_eventos");
  return {std::move(p.second), std::move(e.second)};
}

net::awaitable<void> vigiar_sinalizacao_webrtc(std::shared_ptr<transport::PeerWebRtc> peer,
                                               transport::ReceptorDeSinalizacao stream) {
  for (;;) {
    auto e = co_await stream.receber();
    if (!e) co_return;
    if (auto* r = std::get_if<ev::Relay>(&*e)) {
      auto tratado = co_await transport::tratar_sinal_webrtc(*peer, r->payload);
      if (!tratado) QOR_LOG_WARN(kAlvoConexao, "falha ao processar SDP/ICE do host", log::campo("erro", tratado.error()));
    } else if (auto* c = std::get_if<ev::SessionClosed>(&*e)) {
      QOR_LOG_INFO(kAlvoConexao, "o host encerrou a sessão", proto::campo_depuracao("reason", c->reason));
      co_return;
    } else if (std::holds_alternative<ev::Disconnected>(*e)) {
      QOR_LOG_WARN(kAlvoConexao, "sinalização caiu; a sessão direta continua, mas ICE novo não passa");
      co_return;
    } else {
      QOR_LOG_DEBUG(kAlvoConexao, "evento de sinalização ignorado", proto::campo_depuracao("outro", *e));
    }
  }
}

Tarefa iniciar_vigia(const net::any_io_executor& executor, std::shared_ptr<transport::PeerWebRtc> peer,
                     transport::ReceptorDeSinalizacao stream) {
  return Tarefa::iniciar(executor, vigiar_sinalizacao_webrtc(std::move(peer), std::move(stream)),
                         "vigiar_sinalizacao_webrtc");
}

}  // namespace qor::viewer

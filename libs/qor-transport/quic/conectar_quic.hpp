#pragma once
// A session's QUIC connection between viewer and host, directly through UDP
// holes when the network allows it and through the UDP relay otherwise. Both
// sides run it at once; the viewer connects as the QUIC client, the host
// accepts as the server. Phases, in order, none retried:
//
//   punch socket -> rendezvous (both addresses at once) -> candidate
//   exchange (`quic_endpoint`, `punch_now`; wait for the peer's) -> punching
//   -> direct race (8 s, with the keepalive) -> relay (6 s)
//
// The peer's payloads are watched from the start: `quic_desistiu`, or the end
// of the payload channel (the session is over), ends the set-up at once.
// Payloads are taken one at a time, and none after the set-up ends, so the
// caller's channel still holds what follows (the WebRTC offer after a
// `quic_desistiu`). Other payloads met meanwhile are discarded.
//
// The relay is used only with a token the server issued for the session.
// Dropping the operation cancels every step in flight.
#include <chrono>
#include <expected>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-proto/endereco.hpp"
#include "qor-proto/relay_payload.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-proto/token_de_relay.hpp"
#include "qor-transport/quic/corrida_quic.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"
#include "qor-transport/quic/tempos_da_conexao_quic.hpp"

namespace qor::transport {

// What the set-up needs of the signalling client: relay payloads to the
// peer, and the relay token the server issued for the session. Both must be
// callable from any thread.
class SinalizacaoDaConexaoQuic {
 public:
  virtual ~SinalizacaoDaConexaoQuic() = default;
  virtual std::expected<void, ErroDeTransporte> enviar_relay(proto::SessionId sessao,
                                                             const proto::RelayPayload& payload) const = 0;
  virtual std::optional<proto::TokenDeRelay> token_de_relay(proto::SessionId sessao) const = 0;
};

// Any handle with those two operations, such as the signalling client's.
template <class Handle>
class SinalizacaoPorHandle final : public SinalizacaoDaConexaoQuic {
 public:
  explicit SinalizacaoPorHandle(const Handle& h) : h_(h) {}
  std::expected<void, ErroDeTransporte> enviar_relay(proto::SessionId sessao,
                                                     const proto::RelayPayload& payload) const override {
    return h_.enviar_relay(sessao, payload);
  }
  std::optional<proto::TokenDeRelay> token_de_relay(proto::SessionId sessao) const override {
    return h_.token_de_relay(sessao);
  }

 private:
  const Handle& h_;
};

struct PedidoDeConexaoQuic {
  // How long to wait for the peer's candidates (15 s for both callers).
  std::chrono::steady_clock::duration espera_dos_candidatos = std::chrono::seconds(15);
  // From the server's welcome.
  std::optional<proto::EnderecoSocket> rendezvous;
  std::optional<proto::EnderecoSocket> rendezvous_v6;
  std::optional<proto::EnderecoSocket> relay;
  proto::SessionId sessao;
  bool lado = false;  // true on the host
};

struct AjustesDaConexaoQuic {
  TemposDaConexaoQuic tempos;
  RelogioDeEspera* relogio = nullptr;  // the system's when null
  // Both peers on one machine (tests): loopback candidates count.
  bool aceitar_loopback = false;
};

// `sinalizacao` and `payloads` must outlive the operation.
boost::asio::awaitable<std::expected<ConexaoQuicEstabelecida, ErroDeTransporte>> conectar_quic(
    PedidoDeConexaoQuic pedido, const SinalizacaoDaConexaoQuic& sinalizacao,
    Receptor<proto::RelayPayload>& payloads, AjustesDaConexaoQuic ajustes = {});

}  // namespace qor::transport

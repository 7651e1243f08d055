#pragma once
// One accepted session on the host, from the acceptance at the signalling
// server to its end:
//
//   QUIC attempt (when `tentar_quic`) -> WebRTC road (at most once, after a
//   QUIC attempt that allows it, or directly) -> authenticated -> sound ->
//   session loop -> `desconectado` audited, the server told
//
// The QUIC road opens the encoder before connecting, the WebRTC road after
// creating its peer connection; a fallback releases the first encoder
// before the second opens. The task awaits none of the tasks it spawns; the
// signalling pump of the WebRTC road is aborted when the session ends.
// Runs on the async runtime. Logs under qor_host::sessao, the WebRTC
// tracks' lines under qor_transport::video and qor_transport::audio.
#include <expected>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-host/erro_do_host.hpp"
#include "qor-host/sessao/ambiente_da_sessao.hpp"
#include "qor-host/sessao/parametros_da_sessao.hpp"
#include "qor-proto/relay_payload.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::host {

inline constexpr std::chrono::seconds kEsperaDoCanalDeDados{30};

// `relays` carries this session's relay payloads, which the caller forwards
// from its signalling events. The outcome of the whole session: transport
// failures are the transport variant ("erro de transporte: ..."), the
// encoder's errors pass unchanged.
boost::asio::awaitable<std::expected<void, ErroDoHost>> atender_sessao(ParametrosDaSessao parametros,
                                                                      transport::Sinalizacao sinalizacao,
                                                                      Receptor<proto::RelayPayload> relays);

// The same where the session meets the machine through `ambiente` (which
// must outlive the call).
boost::asio::awaitable<std::expected<void, ErroDoHost>> atender_sessao(ParametrosDaSessao parametros,
                                                                      transport::Sinalizacao sinalizacao,
                                                                      Receptor<proto::RelayPayload> relays,
                                                                      const AmbienteDaSessao& ambiente);

// The QUIC attempt: the session's outcome when it ran over QUIC or failed
// for good; nothing when the WebRTC road may follow (the parameters and the
// receiver are then as they were).
boost::asio::awaitable<std::optional<std::expected<void, ErroDoHost>>> atender_via_quic(
    ParametrosDaSessao& parametros, const transport::Sinalizacao& sinalizacao,
    Receptor<proto::RelayPayload>& relays, const AmbienteDaSessao& ambiente);

}  // namespace qor::host

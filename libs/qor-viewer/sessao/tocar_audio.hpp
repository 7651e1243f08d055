#pragma once
// The sound task of one viewer session round: decodes the Opus packets the
// transport receives from the host and queues them on this machine's
// default output device. Muting drops the decoded sound at the output; the
// decoder keeps decoding, so unmuting resumes cleanly with the next packet.
// No output device or no decoder: one warning, and the round goes on
// without sound. The task ends by itself when the audio channel closes.
//
// Runs on the async runtime. Opening the output waits, once, for the output
// thread to report (it bounds its own wait for the sound server); decoding
// is synchronous and `enfileirar` only queues.
#include <atomic>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qor-audio/fluxo/fluxo_de_audio.hpp"
#include "qor-base/canal.hpp"
#include "qor-transport/midia/midia_quic_recepcao.hpp"

namespace qor::viewer {

// Set and cleared by the tab at any time; read atomically by the task.
using FlagDeMudo = std::shared_ptr<std::atomic<bool>>;

// `camada` is the sound system (the machine's own in the session).
boost::asio::awaitable<void> tocar_audio(Receptor<transport::AudioRecebido> audio, FlagDeMudo mudo,
                                         audio::FabricaDeCamada camada);

}  // namespace qor::viewer

#pragma once
// The running part of one hosted session, from an authenticated control
// channel to the end:
//
//   start-up (helper or local capture and input, view-only, cursor,
//   clipboard and files, opening messages) -> serving -> ending (display
//   mode restored, "qor-entrada" joined, frame sender aborted,
//   "qor-captura" joined, the rest released)
//
// Serving: every source (the control channel's reader, the end of the frame
// sender, sound, chat, virtual-file requests, transfer commands, network
// reports, sharpness passes, screen changes, the 33 ms and 400 ms ticks and
// the three deadlines) is a task pushing into one bounded channel of
// events, which the loop alone awaits; its FIFO order is the fairness. A
// source that ends delivers its end once. Deadlines (peer silence 90 s, idle
// warning, idle end) are re-armed whenever their instant moves; a stale one
// is ignored. A download being sent is not a source: while blocks are due
// the loop alternates one step with one queued event.
//
// Everything runs on the session task; the joins at the end run on a thread
// of their own that the task awaits. Logs under qor_host::sessao.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-host/audio.hpp"
#include "qor-host/erro_do_host.hpp"
#include "qor-host/sessao/ambiente_da_sessao.hpp"
#include "qor-host/sessao/parametros_da_sessao.hpp"
#include "qor-transport/canal_de_controle.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"
#include "qor-transport/webrtc/webrtc_rtcp.hpp"
#include "qor-video/codificador/codificador.hpp"
#include "qor-video/pipeline/relatorio_de_rede.hpp"

namespace qor::host {

inline constexpr std::chrono::seconds kSilencioDoPeer{90};
inline constexpr std::chrono::seconds kSemLimiteDeInatividade{86400};
inline constexpr std::chrono::seconds kAntecedenciaDoAviso{60};
inline constexpr std::chrono::seconds kMenorLimiteComAviso{120};
inline constexpr std::chrono::seconds kPrazoDoAjudante{5};
inline constexpr std::chrono::milliseconds kPeriodoDoCursor{33};
inline constexpr std::chrono::milliseconds kPeriodoDoClipboard{400};
inline constexpr std::chrono::milliseconds kRttConstante{30};
inline constexpr std::size_t kEventosNoLaco = 64;

inline constexpr std::string_view kTextoDoAvisoDeInatividade =
    "sem teclado ou mouse há um tempo: esta sessão será encerrada em 1 minuto. Mexa em algo para continuar.";
inline constexpr std::string_view kAvisoSomenteVisualizacao =
    "esta sessão é apenas de visualização: o host não aceita controle de teclado/mouse";
inline constexpr std::string_view kAvisoSemInjecao =
    "o host não conseguiu abrir a injeção de entrada; esta sessão é apenas de visualização";

// What the session task hands the loop besides the parameters.
struct MeiosDaSessao {
  // Shared with the loop's reader task, which may outlive the loop briefly.
  std::shared_ptr<transport::CanalDeControle> canal;
  std::unique_ptr<video::Codificador> codificador;
  std::shared_ptr<transport::EnvioDeVideo> envio_de_video;
  std::shared_ptr<transport::EnvioDeAudio> envio_de_audio;  // none: no sound is carried
  std::optional<Receptor<QuadroDeAudio>> audio;
  Receptor<transport::EventoDeRede> rede;
};

// The parameters stay the caller's (it audits the end with them); the loop
// takes the window's two receivers out of them. Everything in `meios` and
// `ambiente` must outlive the call.
boost::asio::awaitable<std::expected<void, ErroDoHost>> laco_da_sessao_do_host(ParametrosDaSessao& parametros,
                                                                             MeiosDaSessao& meios,
                                                                             const AmbienteDaSessao& ambiente);

// A report's bandwidth (bits per second) in kbit/s, saturated to u32:
// negative or NaN gives 0; none stays none. The round-trip time is a
// constant 30 ms: the loop measures none.
video::RelatorioDeRede relatorio_de_rede(const transport::evento_de_rede::Relatorio& relatorio);

}  // namespace qor::host

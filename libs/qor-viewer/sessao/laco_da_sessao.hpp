#pragma once
// One round of a viewer session over an authenticated connection. The loop
// is the only writer of the control channel: everything for the host goes
// through `fila_de_controle`, written in queue order. Around it run the
// video, sound and resend-request tasks; it forwards pictures and the host's
// messages to the tab, turns the tab's input and commands into messages,
// paces outgoing file blocks, lowers the video quality during a file send
// and restores it, reports telemetry and watches the connection.
//
// Start-up -> running (one event at a time) -> leaving (tell the server,
// close the transport, collect the video outcome). Three waits stop every
// other work while they last: sending one message, the 5 s after
// `Disconnected`, and bringing the connection back.
//
// The loop waits on one channel of its own events; each of its eleven
// sources is a task that hands over one item and the next only once the
// loop has dealt with it, so FIFO order is the fairness and no source can
// flood the others. The tab's receivers are lent to their forwarders and
// come back whole in the `FimDaRodada`. Every timer runs on the round's
// `RelogioDeEspera`.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-audio/dispositivo/camada.hpp"
#include "qor-control/controle.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"
#include "qor-viewer/decodificacao/estado_do_video.hpp"
#include "qor-viewer/sessao/canal_da_aba.hpp"
#include "qor-viewer/sessao/tocar_audio.hpp"
#include "qor-viewer/sessao/transporte_da_rodada.hpp"

namespace qor::viewer {

inline constexpr std::chrono::milliseconds kPeriodoDoKeyframe{600};
inline constexpr std::chrono::milliseconds kPeriodoDosBlocos{20};
inline constexpr std::chrono::seconds kPeriodoDaTelemetria{1};
inline constexpr std::chrono::seconds kEsperaAposQueda{5};
inline constexpr std::chrono::seconds kPrazoDaPrimeiraImagem{30};
// How long the leave waits for the video task once the transport is closed.
inline constexpr std::chrono::seconds kEsperaDoVideoNaSaida{5};
// A frame stream that ended by itself went with the transport: how long the
// round waits for the control channel or the connection state to say whether
// the connection dropped or the host ended the session.
inline constexpr std::chrono::seconds kEsperaPeloMotivoDoFim{5};
inline constexpr std::uint32_t kQualidadeInicial = 8000;
inline constexpr std::uint32_t kQualidadeDuranteEnvio = 800;
inline constexpr std::size_t kTetoDaMensagemDeControle = 8388608;
// Pictures waiting for the loop; the video task drops the next one meanwhile.
inline constexpr std::size_t kImagensNaFila = 2;

struct EntradasDaRodada {
  OpcoesDoVideo video;
  std::filesystem::path downloads;
  std::optional<std::filesystem::path> arquivo_a_ofertar;
  std::chrono::steady_clock::duration prazo_da_primeira_imagem = kPrazoDaPrimeiraImagem;
  FlagDeMudo mudo;
  RemetenteDeEventos eventos;
  std::optional<Receptor<proto::InputEvent>> input_rx;
  std::optional<Receptor<ComandoDaSessao>> comandos_rx;
};

// Where tests replace the machine: empty values are the product's.
struct AjustesDaRodada {
  transport::RelogioDeEspera* relogio = nullptr;
  audio::FabricaDeCamada camada;
  FabricaDeDecoder decoder;
};

boost::asio::awaitable<FimDaRodada> laco_da_sessao_do_viewer(ConexaoDaRodada conexao, EntradasDaRodada entradas,
                                                             AjustesDaRodada ajustes = {});

// How many file blocks each pacing tick fetches: while the last batch is
// still queued nothing is fetched and the batch halves (to at least 1);
// once drained the batch is fetched and the next grows by one (to at most 8).
class RitmoDosBlocos {
 public:
  // The number to fetch now; 0 while blocks are still queued.
  std::size_t tique(std::uint64_t blocos_na_fila);
  std::size_t por_tique() const { return por_tique_; }

 private:
  std::size_t por_tique_ = 2;
};

// "1023 B", "1 KB", "1.5 MB", "2.0 GB".
std::string texto_de_tamanho(std::uint64_t bytes);
// The `Controle::Arquivo` messages that carry a block.
std::size_t contar_blocos(const std::vector<control::Controle>& mensagens);

}  // namespace qor::viewer

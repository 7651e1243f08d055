#pragma once
// Where a hosted session meets this machine and the clock: each member is
// what the session uses in production unless a test puts another in its
// place. One record serves the session task and its loop.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "qor-base/canal.hpp"
#include "qor-capture/fonte_cursor.hpp"
#include "qor-host/audio.hpp"
#include "qor-host/captura/abrir_codificador.hpp"
#include "qor-host/captura/fonte_de_video.hpp"
#include "qor-host/captura/telas.hpp"
#include "qor-host/erro_do_host.hpp"
#include "qor-host/resolucao/exibicao.hpp"
#include "qor-host/sessao/ajudante_da_sessao.hpp"
#include "qor-host/sessao/thread_do_clipboard_ole.hpp"
#include "qor-input/atencao/atencao_segura.hpp"
#include "qor-input/canal_de_entrada.hpp"
#include "qor-session/clipboard/clipboard_local.hpp"
#include "qor-transport/quic/conectar_quic.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"
#include "qor-video/codificador/codificador.hpp"

namespace qor::host {

using IniciarCapturaLocal = std::function<std::expected<FonteDeVideo, ErroDoHost>(
    const boost::asio::any_io_executor&, std::unique_ptr<video::Codificador>, std::uint32_t fps,
    std::uint32_t bitrate_kbps, Remetente<proto::GeometriaDaTela>, Remetente<std::vector<std::uint8_t>>,
    std::optional<std::filesystem::path>)>;

using AbrirEntradaLocal = std::function<std::expected<input::CanalDeEntrada, input::ErroEntrada>(
    std::uint32_t largura, std::uint32_t altura, std::int32_t x, std::int32_t y)>;

using AbrirCursor = std::function<std::expected<std::unique_ptr<capture::FonteCursor>, capture::ErroCaptura>()>;

using IniciarAudio = std::function<std::expected<std::pair<AudioDoHost, Receptor<QuadroDeAudio>>, ErroDoHost>(
    const boost::asio::any_io_executor&)>;

struct AmbienteDaSessao {
  // The three deadlines of the loop, the helper's two limits and the wait for
  // the WebRTC control channel; the system's when null. The QUIC set-up and
  // the cursor and clipboard ticks keep the system's.
  transport::RelogioDeEspera* relogio = nullptr;
  ConectorDoAjudante conectar_ajudante = ConectorDoAjudante(conector_do_ajudante);
  IniciarCapturaLocal iniciar_captura;
  AbrirEntradaLocal abrir_entrada = AbrirEntradaLocal(input::CanalDeEntrada::iniciar);
  AbrirCursor abrir_cursor = AbrirCursor(capture::abrir_cursor);
  // Opens a capturer for the list of screens.
  AbrirCaptura abrir_captura = AbrirCaptura(capture::abrir_captura);
  std::function<std::unique_ptr<session::ClipboardLocal>()> clipboard_local;
  std::function<std::unique_ptr<Exibicao>()> abrir_exibicao;
  input::ConfigDeAtencaoSegura atencao;
  // The thread that puts a viewer's Ctrl+C files on this machine's clipboard.
  IniciarClipboardOle iniciar_clipboard_ole;
  AbrirCodificador abrir_codificador = AbrirCodificador(host::abrir_codificador);
  IniciarAudio iniciar_audio;
  // ICE gathers on these addresses only; empty (production): all of them.
  std::vector<std::string> enderecos_locais;
  transport::AjustesDaConexaoQuic quic;

  AmbienteDaSessao();
  transport::RelogioDeEspera& relogio_da_sessao() const {
    return relogio ? *relogio : transport::relogio_do_sistema();
  }
};

}  // namespace qor::host

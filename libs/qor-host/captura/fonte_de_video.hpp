#pragma once
// The host session's handle of its video source, in one of two forms:
// - local: the thread "qor-captura" of this process (laco_de_captura), steered
//   through an unbounded channel of ComandoDeCaptura;
// - helper: the privileged helper, which captures in another process; each
//   steering operation becomes a Pedido on the helper's request queue.
// The session steers either form through the same operations, which take the
// handle by shared reference, may be called from any task, never wait and
// never fail: what cannot be delivered is dropped. A stopped handle ignores
// them.
//
// `quadros` is the frame receiver (local: the capacity-2 channel the thread
// fills); the session takes it out and hands it to its frame sender
// (enviar_quadros).
//
// `parar` (also run on destruction) stops the local thread and waits for it:
// it drops the command sender, closes `quadros` when the handle still holds
// it (a keyframe waiting for room is released at once), then joins. A caller
// that has handed `quadros` to another task keeps that task reading (or ends
// it) meanwhile. A second `parar` does nothing. The helper form is not told
// to stop: that is the session's business with the helper.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/thread_nomeada.hpp"
#include "qor-host/captura/comando_de_captura.hpp"
#include "qor-host/captura/laco_de_captura.hpp"
#include "qor-host/captura/quadro_da_captura.hpp"
#include "qor-host/erro_do_host.hpp"
#include "qor-proto/evento.hpp"
#include "qor-proto/pedido.hpp"
#include "qor-video/codificador/codificador.hpp"

namespace qor::host {

// What the helper hands over once it has opened its video.
struct VideoDoAjudante {
  proto::CodecKind codec = proto::CodecKind::H264;
  proto::GeometriaDaTela tela;
  Receptor<QuadroDaCaptura> quadros;            // capacity 4
  Receptor<proto::GeometriaDaTela> geometrias;  // capacity 4
  Receptor<std::vector<std::uint8_t>> nitidez;  // capacity 2
};

class FonteDeVideo {
 public:
  // A stopped source.
  FonteDeVideo() = default;
  FonteDeVideo(FonteDeVideo&& o) noexcept;
  FonteDeVideo& operator=(FonteDeVideo&& o) noexcept;
  ~FonteDeVideo();

  // The helper form. Two detached tasks on `executor` forward the helper's
  // geometry changes to `geometrias` (waiting for room) and its sharpness
  // passes to `nitidez` (dropping a pass that finds it full); each ends when
  // either of its ends goes. `video.tela` is not kept.
  static FonteDeVideo do_ajudante(const boost::asio::any_io_executor& executor, Remetente<proto::Pedido> pedidos,
                                  VideoDoAjudante video, Remetente<proto::GeometriaDaTela> geometrias,
                                  Remetente<std::vector<std::uint8_t>> nitidez);

  void trocar_tela(std::uint32_t id) const;
  void pedir_keyframe() const;
  // 0: no ceiling.
  void max_fps(std::uint32_t fps) const;
  void max_bitrate(std::uint32_t kbps) const;
  // Through the helper the round-trip time travels in whole milliseconds.
  void feedback(const video::RelatorioDeRede& relatorio) const;

  void parar();

  std::optional<Receptor<QuadroDaCaptura>> quadros;

 private:
  friend std::expected<FonteDeVideo, ErroDoHost> iniciar_captura(
      const boost::asio::any_io_executor&, std::unique_ptr<video::Codificador>, std::uint32_t, std::uint32_t,
      Remetente<proto::GeometriaDaTela>, Remetente<std::vector<std::uint8_t>>, std::optional<std::filesystem::path>,
      AmbienteDaCaptura);

  void encaminhar(ComandoDeCaptura comando, proto::Pedido pedido) const;

  // Senders are safe to use from several threads at once.
  mutable std::optional<Remetente<ComandoDeCaptura>> comandos_;
  mutable std::optional<Remetente<proto::Pedido>> ajudante_;
  std::optional<ThreadNomeada> thread_;
};

// The local form: the pipeline around `codificador` (keyframe at least every
// 20 s, 200 to 5000 kbps starting at `bitrate_kbps`), the frame channel of
// capacity 2 (its receiver waits on `executor`), the command channel, and
// the thread "qor-captura", which opens the capturer itself. Only a thread
// the system refuses is an error (the capture variant).
std::expected<FonteDeVideo, ErroDoHost> iniciar_captura(
    const boost::asio::any_io_executor& executor, std::unique_ptr<video::Codificador> codificador,
    std::uint32_t fps, std::uint32_t bitrate_kbps, Remetente<proto::GeometriaDaTela> geometrias,
    Remetente<std::vector<std::uint8_t>> nitidez, std::optional<std::filesystem::path> gravacao,
    AmbienteDaCaptura ambiente = {});

// The round-trip time in whole milliseconds, modulo 2^32.
std::uint32_t rtt_em_ms(std::chrono::nanoseconds rtt);

}  // namespace qor::host

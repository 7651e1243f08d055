#pragma once
// The body of the thread "qor-captura": for the life of a locally captured
// video it owns the capturer and the encode pipeline, and one loop applies
// the session's commands, keeps the ceilings and the resolution fitted,
// captures, encodes what changed, stamps, records, hands each frame to the
// session and turns a still screen exact with one sharpness pass. Every line
// it logs has the target qor_host::captura.
//
// It never waits for the network on a delta frame (a full frame channel
// discards it); only a keyframe waits for room. It ends when its command
// channel has no sender left (after applying what was queued), when its
// frame channel is closed, or when capture cannot go on.
//
// The thread blocks only in the capturer's wait, on a keyframe hand-over, in
// the 500 ms pause while capture access is lost, and inside the encoder.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor-base/canal.hpp"
#include "qor-host/captura/abrir_codificador.hpp"
#include "qor-host/captura/comando_de_captura.hpp"
#include "qor-host/captura/quadro_da_captura.hpp"
#include "qor-host/captura/telas.hpp"
#include "qor-proto/evento.hpp"
#include "qor-video/pipeline/pipeline.hpp"

namespace qor::host {

using Instante = std::chrono::steady_clock::time_point;

// What the loop takes from the machine; the defaults are this machine's.
// Another one (a scripted capturer, a manual clock) lets the outcomes no real
// display provokes be driven.
struct AmbienteDaCaptura {
  AbrirCaptura abrir_captura = AbrirCaptura(capture::abrir_captura);
  std::function<Instante()> agora = [] { return std::chrono::steady_clock::now(); };
  // The pause while capture access is lost.
  std::function<void(std::chrono::nanoseconds)> dormir;
  AbrirCodificador abrir_codificador = AbrirCodificador(host::abrir_codificador);
  // An environment variable's value; nothing when it is not set.
  std::function<std::optional<std::string>(std::string_view)> variavel;
  std::function<bool()> adaptativa;

  AmbienteDaCaptura();
};

inline constexpr std::size_t kQuadrosNoCanal = 2;
inline constexpr std::size_t kGeometriasNoCanal = 4;
inline constexpr std::size_t kPassesNoCanal = 2;

void laco_de_captura(video::Pipeline pipeline, Receptor<ComandoDeCaptura> comandos,
                     std::optional<std::filesystem::path> gravacao, Remetente<QuadroDaCaptura> quadros,
                     Remetente<proto::GeometriaDaTela> geometrias, Remetente<std::vector<std::uint8_t>> nitidez,
                     std::uint32_t fps, std::uint32_t bitrate_kbps, proto::CodecKind codec,
                     AmbienteDaCaptura ambiente = {});

}  // namespace qor::host

#pragma once
// What this viewer can decode, decided once per process: the connection
// set-up announces the list to the server and the capability report prints
// it. Two environment switches, each read once per process and only when
// exactly "1":
// - QOR_MEDIR_SEM_DECODIFICAR: announce H.264 without trying a decoder and
//   only time the arrivals (nothing is decoded, no picture is produced);
// - QOR_SEM_H264: leave H.264 out, so nothing is announced.
// All of it is safe from any thread.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-video/decodificador/decodificador.hpp"
#include "qor-viewer/erro_do_viewer.hpp"

namespace qor::viewer {

// The size the decoders are made at before a stream tells its own.
inline constexpr std::uint32_t kLarguraInicial = 1280;
inline constexpr std::uint32_t kAlturaInicial = 720;

// "video/VP8", "video/H264".
std::string_view nome_mime(proto::CodecKind codec);

// A copy of the process-wide list; the first call probes the decoders.
std::vector<proto::CodecKind> codecs_decodificaveis();
// "nenhum codec" for an empty list, else the MIME names joined by ", ".
std::string texto_dos_codecs(std::span<const proto::CodecKind> codecs);
bool medir_sem_decodificar();

// H.264 on the video library's decoder; VP8 is always CodecNaoDecodificavel
// ("video/VP8"): this viewer has no VP8 decoder.
std::expected<std::unique_ptr<video::Decodificador>, ErroDoViewer> criar_decoder(proto::CodecKind codec,
                                                                                 std::uint32_t largura,
                                                                                 std::uint32_t altura);

}  // namespace qor::viewer

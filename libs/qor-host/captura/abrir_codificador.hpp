#pragma once
// The video encoder of a hosted session. This machine encodes H.264 alone,
// whatever the viewer announced.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "qor-host/erro_do_host.hpp"
#include "qor-proto/evento.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-video/codificador/codificador.hpp"

namespace qor::host {

// An H.264 encoder of the screen's size (software; never hardware only).
// WARN under qor_host::captura when the viewer announced codecs but not
// H.264; an encoder that cannot be made is the video variant.
std::expected<std::unique_ptr<video::Codificador>, ErroDoHost> abrir_codificador(
    const proto::GeometriaDaTela& tela, std::uint32_t fps, std::uint32_t bitrate_kbps,
    std::span<const proto::CodecKind> anunciados);

using AbrirCodificador = std::function<std::expected<std::unique_ptr<video::Codificador>, ErroDoHost>(
    const proto::GeometriaDaTela&, std::uint32_t fps, std::uint32_t bitrate_kbps,
    std::span<const proto::CodecKind>)>;

// What this machine encodes: [H264].
std::vector<proto::CodecKind> codecs_produzidos();

}  // namespace qor::host

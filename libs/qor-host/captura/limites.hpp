#pragma once
// The ceilings the session puts on the encode pipeline. A bitrate ceiling
// never passes what the captured screen needs: 0.3 bits a pixel at 30
// frames a second, and never less than 300 kbps.
#include <cstdint>
#include <optional>

#include "qor-video/pipeline/pipeline.hpp"

namespace qor::host {

// What a largura × altura screen needs, in kbps, computed in 32-bit floating
// point in that order and cut to u32 (saturating), at least 300.
std::uint32_t pela_tela_kbps(std::uint32_t largura, std::uint32_t altura);

// The smaller of the screen's need and the preset as the bitrate ceiling,
// then the frame-rate ceiling, then the machine's ceiling when it has one.
void aplicar_limites_ao_pipeline(video::Pipeline& pipeline, std::uint32_t largura, std::uint32_t altura,
                                 std::uint32_t preset_kbps, std::uint32_t teto_fps,
                                 std::optional<std::uint32_t> teto_da_maquina_kbps);

}  // namespace qor::host

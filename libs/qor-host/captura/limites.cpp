/*
 * Derives a bitrate from the screen size and sets the smaller of it and the preset as the
 * pipeline's ceiling, along with the frame-rate ceiling and the machine's own when given, then
 * logs the inputs and the result.
 */
#include "qor-host/captura/limites.hpp"

#include <algorithm>
#include <limits>

#include "qor-base/log.hpp"

namespace qor::host {

std::uint32_t pela_tela_kbps(std::uint32_t largura, std::uint32_t altura) {
  const float kbps = static_cast<float>(largura) * static_cast<float>(altura) * 30.0f * 0.3f / 1000.0f;
  std::uint32_t inteiro;
  // Casting a float outside the u32 range is undefined, so both ends are handled before the cast;
  // 4294967040 is the largest float below 2^32.
  if (!(kbps > 0.0f))
    inteiro = 0;
  else if (kbps >= 4294967040.0f)
    inteiro = std::numeric_limits<std::uint32_t>::max();
  else
    inteiro = static_cast<std::uint32_t>(kbps);
  // 1920 × 1080 gives 18662; 160 × 120 gives 172, raised to 300.
  return std::max<std::uint32_t>(inteiro, 300);
}

void aplicar_limites_ao_pipeline(video::Pipeline& pipeline, std::uint32_t largura, std::uint32_t altura,
                                 std::uint32_t preset_kbps, std::uint32_t teto_fps,
                                 std::optional<std::uint32_t> teto_da_maquina_kbps) {
  const auto pela_tela = pela_tela_kbps(largura, altura);
  // The floor of 300 belongs to the screen's figure alone: a preset of 200 still yields 200.
  const auto max_kbps = std::min(pela_tela, preset_kbps);
  pipeline.definir_teto_de_bitrate(max_kbps);
  pipeline.definir_teto_de_quadros(teto_fps);
  if (teto_da_maquina_kbps) pipeline.definir_teto_da_tela(*teto_da_maquina_kbps);
  QOR_LOG_INFO("qor_host::captura", "limites da sessão aplicados ao pipeline", log::campo("max_kbps", max_kbps),
               log::campo("pela_tela_kbps", pela_tela), log::campo("preset_kbps", preset_kbps),
               log::campo("teto_fps", teto_fps),
               log::campo_bruto("teto_da_maquina_kbps",
                                teto_da_maquina_kbps ? std::to_string(*teto_da_maquina_kbps) : "nenhum"),
               log::campo("largura", largura), log::campo("altura", altura));
}

}  // namespace qor::host

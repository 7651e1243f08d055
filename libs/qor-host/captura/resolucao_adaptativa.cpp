/*
 * Compares the pixels the bitrate can pay for with the full size and then the half size, keeping
 * no state: the current scale comes in as an argument.
 */
#include "qor-host/captura/resolucao_adaptativa.hpp"

namespace qor::host {

std::uint32_t escala_adaptativa(std::uint32_t largura, std::uint32_t altura, std::uint32_t escala_atual,
                                std::uint32_t alvo_kbps) {
  const float orcamento = static_cast<float>(alvo_kbps) * 1000.0f / 30.0f / 0.045f;
  const float reduzido = orcamento / 1.7f;
  const float w = static_cast<float>(largura);
  const float h = static_cast<float>(altura);
  // At 1920 × 1080, full size takes about 2800 kbps from scale 1 but about 4759 from scale 2 or 4.
  if ((escala_atual >= 2 ? reduzido : orcamento) >= w * h) return 1;
  if (largura < 320 || altura < 320) return 1;
  const float metade = static_cast<float>(largura / 2) * static_cast<float>(altura / 2);
  if ((escala_atual >= 3 ? reduzido : orcamento) >= metade) return 2;
  return largura >= 640 && altura >= 640 ? 4 : 2;
}

}  // namespace qor::host

#include "qor-host/sessao/preset_de_qualidade.hpp"

#include <array>

#include "qor-base/log.hpp"

namespace qor::host {
namespace {

struct LinhaDoPreset {
  std::string_view rotulo;
  std::string_view rotulo_em_ingles;
  ValoresDoPreset valores;
};

// Balanceado and Qualidade share the frame rate; only their bitrates differ.
constexpr std::array<LinhaDoPreset, 3> kPresets{{
    {"Velocidade", "Speed", {30, 1000, 1500}},
    {"Balanceado", "Balanced", {60, 2000, 5000}},
    {"Qualidade", "Quality", {60, 4000, 8000}},
}};

const LinhaDoPreset& linha(PresetDeQualidade p) { return kPresets[byte_do_preset(preset_do_byte(byte_do_preset(p)))]; }

}  // namespace

PresetDeQualidade preset_do_byte(std::uint8_t byte) {
  return byte < kPresets.size() ? static_cast<PresetDeQualidade>(byte) : kPresetPadrao;
}

std::string_view rotulo(PresetDeQualidade p) { return linha(p).rotulo; }
std::string_view rotulo_em_ingles(PresetDeQualidade p) { return linha(p).rotulo_em_ingles; }
ValoresDoPreset valores_do_preset(PresetDeQualidade p) { return linha(p).valores; }

std::uint32_t limitar_pedido_de_qualidade(std::uint32_t pedido_kbps, std::uint32_t bitrate_maximo) {
  if (pedido_kbps <= bitrate_maximo) return pedido_kbps;
  QOR_LOG_INFO("qor_host::sessao", "pedido de qualidade limitado pelo teto do host",
               log::campo("pedido", pedido_kbps), log::campo("teto", bitrate_maximo));
  return bitrate_maximo;
}

}  // namespace qor::host

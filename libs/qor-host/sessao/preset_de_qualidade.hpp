#pragma once
// The host's quality preset: how much of this machine's processor and upload
// a shared screen may take. Chosen before a connection arrives; the numbers
// it gives are fixed for the whole session when the session is hosted, so a
// new choice applies to the next one.
#include <cstdint>
#include <string_view>

namespace qor::host {

// Stored as one byte in the host's settings.
enum class PresetDeQualidade : std::uint8_t { Velocidade = 0, Balanceado = 1, Qualidade = 2 };

inline constexpr PresetDeQualidade kPresetPadrao = PresetDeQualidade::Balanceado;

// A stored byte other than 0, 1 or 2 (a settings file from elsewhere) reads
// as the default.
PresetDeQualidade preset_do_byte(std::uint8_t byte);
constexpr std::uint8_t byte_do_preset(PresetDeQualidade p) { return static_cast<std::uint8_t>(p); }

// The window's labels; the Portuguese one is the key of its language table.
std::string_view rotulo(PresetDeQualidade p);          // "Velocidade", "Balanceado", "Qualidade"
std::string_view rotulo_em_ingles(PresetDeQualidade p);  // "Speed", "Balanced", "Quality"

struct ValoresDoPreset {
  std::uint32_t fps = 0;
  std::uint32_t bitrate = 0;         // kbps the encoder and the pipeline start from
  std::uint32_t bitrate_maximo = 0;  // kbps: the highest ceiling a viewer may ask for
  friend bool operator==(const ValoresDoPreset&, const ValoresDoPreset&) = default;
};

ValoresDoPreset valores_do_preset(PresetDeQualidade p);

// A viewer's bitrate-ceiling request (`Controle::Qualidade`) cut to the
// session's maximum; a cut request is logged at INFO under qor_host::sessao.
std::uint32_t limitar_pedido_de_qualidade(std::uint32_t pedido_kbps, std::uint32_t bitrate_maximo);

}  // namespace qor::host

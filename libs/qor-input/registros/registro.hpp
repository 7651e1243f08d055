#pragma once
// The injection record: one keyboard or mouse event in the form the sending
// path works with, whatever the platform underneath. The fields and flags
// mirror the classic desktop input record (absolute positions as 0..65535
// over the virtual screen, wheel steps × 120, keys as set-1 scan codes, text
// as UTF-16 units), so that the records an operation builds are fixed by
// pure tables and a platform sender only has to play them.
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "qor-input/teclas.hpp"

namespace qor::input {

namespace flags {
inline constexpr std::uint32_t kMover = 0x0001;
inline constexpr std::uint32_t kEsquerdoDesce = 0x0002;
inline constexpr std::uint32_t kEsquerdoSobe = 0x0004;
inline constexpr std::uint32_t kDireitoDesce = 0x0008;
inline constexpr std::uint32_t kDireitoSobe = 0x0010;
inline constexpr std::uint32_t kMeioDesce = 0x0020;
inline constexpr std::uint32_t kMeioSobe = 0x0040;
inline constexpr std::uint32_t kLateralDesce = 0x0080;
inline constexpr std::uint32_t kLateralSobe = 0x0100;
inline constexpr std::uint32_t kRoda = 0x0800;
inline constexpr std::uint32_t kRodaHorizontal = 0x1000;
inline constexpr std::uint32_t kDesktopVirtual = 0x4000;
inline constexpr std::uint32_t kAbsoluto = 0x8000;

inline constexpr std::uint32_t kTeclaEstendida = 0x0001;
inline constexpr std::uint32_t kTeclaSobe = 0x0002;
inline constexpr std::uint32_t kTeclaUnicode = 0x0004;
inline constexpr std::uint32_t kTeclaScancode = 0x0008;
}  // namespace flags

// The side buttons' number in `mouseData`.
inline constexpr std::int32_t kLateral1 = 1;
inline constexpr std::int32_t kLateral2 = 2;
// One wheel notch.
inline constexpr std::int32_t kPassoDaRoda = 120;

struct RegistroDeMouse {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::int32_t mouseData = 0;
  std::uint32_t dwFlags = 0;
  friend bool operator==(const RegistroDeMouse&, const RegistroDeMouse&) = default;
};

struct RegistroDeTeclado {
  std::uint16_t wVk = 0;
  std::uint16_t wScan = 0;
  std::uint32_t dwFlags = 0;
  friend bool operator==(const RegistroDeTeclado&, const RegistroDeTeclado&) = default;
};

using Registro = std::variant<RegistroDeMouse, RegistroDeTeclado>;

// The virtual screen: every screen's union, in desktop pixels.
struct TelaVirtual {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t largura = 0;
  std::int32_t altura = 0;
  friend bool operator==(const TelaVirtual&, const TelaVirtual&) = default;
};

// A pixel as 0..65535 across the virtual screen on one axis: the first pixel
// is 0, the last 65535, outside points clamp to the edge, a size of 1 gives 0.
std::int32_t posicao_normalizada(std::int32_t p, std::int32_t origem, std::int32_t tamanho);
// The pixel a normalised value came from (exact for sizes up to 65534).
std::int32_t pixel_da_posicao(std::int32_t valor, std::int32_t origem, std::int32_t tamanho);

RegistroDeMouse registro_de_movimento(std::int32_t x, std::int32_t y, const TelaVirtual& tela);
RegistroDeMouse registro_relativo(std::int32_t dx, std::int32_t dy);
RegistroDeMouse registro_de_botao(MouseButton botao, bool pressionado);
// The vertical record first, then the horizontal one; none for a 0 axis.
std::vector<Registro> registros_de_rolagem(std::int32_t dx, std::int32_t dy);
RegistroDeTeclado registro_de_tecla(Key tecla, bool pressionada);
// Every character's units down, then the same units up, character after
// character; invalid UTF-8 becomes U+FFFD.
std::vector<Registro> registros_de_texto(std::string_view utf8);

// The Unicode scalar values of UTF-8 text, U+FFFD for each invalid sequence.
std::vector<char32_t> caracteres_utf8(std::string_view utf8);

}  // namespace qor::input

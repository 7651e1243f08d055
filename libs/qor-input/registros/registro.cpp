#include "qor-input/registros/registro.hpp"

#include <algorithm>
#include <limits>

namespace qor::input {

std::int32_t posicao_normalizada(std::int32_t p, std::int32_t origem, std::int32_t tamanho) {
  std::int64_t n = tamanho;
  if (n <= 1) return 0;
  std::int64_t d = std::int64_t{p} - origem;
  std::int64_t m = n - 1;
  std::int64_t c = d < 0 ? 0 : std::min(d, m);
  return static_cast<std::int32_t>((c * 65535 + m / 2) / m);
}

std::int32_t pixel_da_posicao(std::int32_t valor, std::int32_t origem, std::int32_t tamanho) {
  std::int64_t n = tamanho;
  if (n <= 1) return origem;
  std::int64_t v = std::clamp<std::int64_t>(valor, 0, 65535);
  return static_cast<std::int32_t>(origem + (v * (n - 1) + 32767) / 65535);
}

RegistroDeMouse registro_de_movimento(std::int32_t x, std::int32_t y, const TelaVirtual& tela) {
  return {.dx = posicao_normalizada(x, tela.x, tela.largura),
          .dy = posicao_normalizada(y, tela.y, tela.altura),
          .dwFlags = flags::kMover | flags::kDesktopVirtual | flags::kAbsoluto};
}

RegistroDeMouse registro_relativo(std::int32_t dx, std::int32_t dy) {
  return {.dx = dx, .dy = dy, .dwFlags = flags::kMover};
}

RegistroDeMouse registro_de_botao(MouseButton botao, bool pressionado) {
  auto par = [&](std::uint32_t desce, std::uint32_t sobe) { return pressionado ? desce : sobe; };
  switch (botao) {
    case MouseButton::Left: return {.dwFlags = par(flags::kEsquerdoDesce, flags::kEsquerdoSobe)};
    case MouseButton::Middle: return {.dwFlags = par(flags::kMeioDesce, flags::kMeioSobe)};
    case MouseButton::Right: return {.dwFlags = par(flags::kDireitoDesce, flags::kDireitoSobe)};
    case MouseButton::Back: return {.mouseData = kLateral1, .dwFlags = par(flags::kLateralDesce, flags::kLateralSobe)};
    case MouseButton::Forward:
      return {.mouseData = kLateral2, .dwFlags = par(flags::kLateralDesce, flags::kLateralSobe)};
  }
  return {};
}

namespace {
std::int32_t passos_saturados(std::int32_t passos) {
  std::int64_t v = std::int64_t{passos} * kPassoDaRoda;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

std::vector<Registro> registros_de_rolagem(std::int32_t dx, std::int32_t dy) {
  std::vector<Registro> r;
  if (dy != 0) r.push_back(RegistroDeMouse{.mouseData = passos_saturados(dy), .dwFlags = flags::kRoda});
  if (dx != 0) r.push_back(RegistroDeMouse{.mouseData = passos_saturados(dx), .dwFlags = flags::kRodaHorizontal});
  return r;
}

RegistroDeTeclado registro_de_tecla(Key tecla, bool pressionada) {
  auto s = tecla_para_scancode(tecla);
  std::uint32_t f = flags::kTeclaScancode;
  if (s.e0) f |= flags::kTeclaEstendida;
  if (!pressionada) f |= flags::kTeclaSobe;
  return {.wScan = s.codigo, .dwFlags = f};
}

std::vector<char32_t> caracteres_utf8(std::string_view s) {
  std::vector<char32_t> r;
  r.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = n != 0 && i + n <= s.size();
    for (std::size_t j = 1; ok && j < n; ++j) {
      auto cont = static_cast<unsigned char>(s[i + j]);
      if ((cont & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cont & 0x3F);
    }
    constexpr char32_t kMinimo[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMinimo[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      r.push_back(U'\uFFFD');
      ++i;
      // Skip the continuation bytes of the broken sequence with it.
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    r.push_back(c);
    i += n;
  }
  return r;
}

std::vector<Registro> registros_de_texto(std::string_view utf8) {
  std::vector<Registro> r;
  for (char32_t c : caracteres_utf8(utf8)) {
    std::uint16_t unidades[2];
    std::size_t n = 1;
    if (c > 0xFFFF) {
      c -= 0x10000;
      unidades[0] = static_cast<std::uint16_t>(0xD800 + (c >> 10));
      unidades[1] = static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF));
      n = 2;
    } else {
      unidades[0] = static_cast<std::uint16_t>(c);
    }
    for (std::size_t i = 0; i < n; ++i)
      r.push_back(RegistroDeTeclado{.wScan = unidades[i], .dwFlags = flags::kTeclaUnicode});
    for (std::size_t i = 0; i < n; ++i)
      r.push_back(RegistroDeTeclado{.wScan = unidades[i], .dwFlags = flags::kTeclaUnicode | flags::kTeclaSobe});
  }
  return r;
}

}  // namespace qor::input

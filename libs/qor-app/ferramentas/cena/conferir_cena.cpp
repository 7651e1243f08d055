// Checks of the end-to-end scene that need more than a shell:
//
//   conferir_cena blocos        On $DISPLAY (the viewer's), find the host's
//                               colour blocks in the remote picture and check
//                               each at its mapped place. Prints
//                               "imagem X Y LARGURA ALTURA" (where the host's
//                               screen is drawn); exit 1 with the reason.
//   conferir_cena tom ARQUIVO   ARQUIVO is raw s16le stereo at 48 kHz: exit 0
//                               when a 440 Hz tone is well above 1000 Hz
//                               (Goertzel), printing both powers.
//   conferir_cena cor X Y       Prints the colour at X,Y of $DISPLAY as rrggbb.
//   conferir_cena gerar_tom ARQUIVO SEGUNDOS
//                               Writes a 440 Hz tone in that format.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <vector>

#include "cena/blocos.hpp"

namespace {

using qor::cena::Cor;

constexpr int kTolerancia = 36;  // per channel, for the codec's loss

bool perto(const Cor& a, const Cor& b) {
  return std::abs(a.r - b.r) <= kTolerancia && std::abs(a.g - b.g) <= kTolerancia &&
         std::abs(a.b - b.b) <= kTolerancia;
}

struct Tela {
  int largura, altura;
  std::vector<Cor> pixels;
  const Cor& em(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(largura) + static_cast<std::size_t>(x)]; }
};

bool ler_tela(Tela& t) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const int s = DefaultScreen(d);
  t.largura = DisplayWidth(d, s);
  t.altura = DisplayHeight(d, s);
  XImage* img = XGetImage(d, RootWindow(d, s), 0, 0, static_cast<unsigned>(t.largura),
                          static_cast<unsigned>(t.altura), AllPlanes, ZPixmap);
  if (!img) return false;
  t.pixels.resize(static_cast<std::size_t>(t.largura) * static_cast<std::size_t>(t.altura));
  std::size_t k = 0;
  for (int y = 0; y < t.altura; ++y)
    for (int x = 0; x < t.largura; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      t.pixels[k++] = {static_cast<std::uint8_t>((p >> 16) & 0xff), static_cast<std::uint8_t>((p >> 8) & 0xff),
                       static_cast<std::uint8_t>(p & 0xff)};
    }
  XDestroyImage(img);
  XCloseDisplay(d);
  return true;
}

int blocos() {
  Tela t;
  if (!ler_tela(t)) {
    std::fprintf(stderr, "conferir_cena: não consegui ler a tela\n");
    return 1;
  }
  // The first block's colour bounds the picture's top-left block.
  int x0 = t.largura, y0 = t.altura, x1 = -1, y1 = -1;
  for (int y = 0; y < t.altura; ++y)
    for (int x = 0; x < t.largura; ++x)
      if (perto(t.em(x, y), qor::cena::kCores[0])) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) {
    std::fprintf(stderr, "conferir_cena: o primeiro bloco não aparece na tela\n");
    return 1;
  }
  const double w = x1 - x0 + 1, h = y1 - y0 + 1;
  int falhas = 0;
  for (int i = 0; i < qor::cena::kColunas * qor::cena::kLinhas; ++i) {
    const int cx = x0 + static_cast<int>(((i % qor::cena::kColunas) + 0.5) * w);
    const int cy = y0 + static_cast<int>(((i / qor::cena::kColunas) + 0.5) * h);
    const auto& esperado = qor::cena::kCores[static_cast<std::size_t>(i)];
    if (cx >= t.largura || cy >= t.altura || !perto(t.em(cx, cy), esperado)) {
      const Cor visto = cx < t.largura && cy < t.altura ? t.em(cx, cy) : Cor{0, 0, 0};
      std::fprintf(stderr, "conferir_cena: bloco %d em %d,%d é %d,%d,%d (esperado %d,%d,%d)\n", i, cx, cy, visto.r,
                   visto.g, visto.b, esperado.r, esperado.g, esperado.b);
      ++falhas;
    }
  }
  if (falhas) return 1;
  std::printf("imagem %d %d %d %d\n", x0, y0, static_cast<int>(w * qor::cena::kColunas),
              static_cast<int>(h * qor::cena::kLinhas));
  return 0;
}

// Goertzel power of one frequency over the left channel.
double potencia(const std::vector<std::int16_t>& amostras, double freq, double taxa) {
  const double k = 2 * std::cos(2 * std::numbers::pi * freq / taxa);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < amostras.size(); i += 2) {
    const double s = amostras[i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

int tom(const char* arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> amostras(bytes.size() / 2);
  std::memcpy(amostras.data(), bytes.data(), amostras.size() * 2);
  if (amostras.size() < 9600) {
    std::fprintf(stderr, "conferir_cena: gravação curta demais (%zu amostras)\n", amostras.size());
    return 1;
  }
  const double p440 = potencia(amostras, 440, 48000), p1000 = potencia(amostras, 1000, 48000);
  std::printf("440Hz %.3g 1000Hz %.3g\n", p440, p1000);
  return p440 > 100 * p1000 && p440 > 1e9 ? 0 : 1;
}

int cor(int x, int y) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 1;
  std::printf("%06lx\n", XGetPixel(img, 0, 0) & 0xffffff);
  XDestroyImage(img);
  XCloseDisplay(d);
  return 0;
}

int gerar_tom(const char* arquivo, int segundos) {
  std::ofstream f(arquivo, std::ios::binary);
  for (int i = 0; i < 48000 * segundos; ++i) {
    const auto v = static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
    const std::int16_t par[2] = {v, v};
    f.write(reinterpret_cast<const char*>(par), sizeof par);
  }
  return f ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "blocos") == 0) return blocos();
  if (argc == 3 && std::strcmp(argv[1], "tom") == 0) return tom(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "cor") == 0) return cor(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 4 && std::strcmp(argv[1], "gerar_tom") == 0) return gerar_tom(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "uso: conferir_cena blocos | tom ARQUIVO | cor X Y | gerar_tom ARQUIVO SEGUNDOS\n");
  return 2;
}

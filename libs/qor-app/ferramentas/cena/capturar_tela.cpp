// Writes the whole screen of $DISPLAY to a PNG file.
//
//   capturar_tela SAIDA.png
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: capturar_tela SAIDA.png\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "capturar_tela: não consegui abrir o display\n");
    return 1;
  }
  const int tela = DefaultScreen(d);
  const int largura = DisplayWidth(d, tela), altura = DisplayHeight(d, tela);
  XImage* img = XGetImage(d, RootWindow(d, tela), 0, 0, static_cast<unsigned>(largura),
                          static_cast<unsigned>(altura), AllPlanes, ZPixmap);
  if (!img) {
    std::fprintf(stderr, "capturar_tela: XGetImage falhou\n");
    return 1;
  }
  std::vector<unsigned char> rgb(static_cast<std::size_t>(largura) * static_cast<std::size_t>(altura) * 3);
  std::size_t k = 0;
  for (int y = 0; y < altura; ++y)
    for (int x = 0; x < largura; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      rgb[k++] = static_cast<unsigned char>((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
      rgb[k++] = static_cast<unsigned char>((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
      rgb[k++] = static_cast<unsigned char>((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
    }
  XDestroyImage(img);
  XCloseDisplay(d);
  // Written beside and renamed, so a reader never sees half a picture.
  const std::string destino = argv[1], temporario = destino + ".parcial";
  if (!stbi_write_png(temporario.c_str(), largura, altura, 3, rgb.data(), largura * 3)) {
    std::fprintf(stderr, "capturar_tela: não consegui gravar %s\n", temporario.c_str());
    return 1;
  }
  if (std::rename(temporario.c_str(), destino.c_str()) != 0) {
    std::perror("capturar_tela: rename");
    return 1;
  }
  return 0;
}

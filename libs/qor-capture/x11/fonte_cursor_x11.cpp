#include "qor-capture/x11/fonte_cursor_x11.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "qor-base/base64.hpp"
#include "qor-x11/conexao.hpp"

namespace qor::capture {

std::expected<std::unique_ptr<FonteCursor>, ErroCaptura> abrir_cursor() { return x11::abrir_cursor_x11(""); }

}  // namespace qor::capture

namespace qor::capture::x11 {

namespace {

using qor::x11::Conexao;

ErroCaptura consulta_falhou() { return erro::Falha{"GetCursorInfo falhou"}; }

std::expected<Conexao, ErroCaptura> conectar(const std::string& nome) {
  auto c = Conexao::abrir(nome);
  if (!c) return std::unexpected(erro::SemConexaoGrafica{c.error().texto()});
  int evento = 0, erro_base = 0, maior = 0, menor = 0;
  if (!XFixesQueryExtension(c->display(), &evento, &erro_base))
    return std::unexpected(erro::Falha{qor::x11::ErroX11(qor::x11::erro::ExtensaoAusente{"XFIXES"}).texto()});
  XFixesQueryVersion(c->display(), &maior, &menor);
  return std::move(*c);
}

control::FormaCursor forma_de(const XFixesCursorImage& img) {
  // Xlib hands each 32-bit ARGB pixel in an unsigned long.
  const std::size_t n = std::size_t{img.width} * img.height;
  std::vector<std::uint8_t> argb(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    const auto p = static_cast<std::uint32_t>(img.pixels[i]);
    argb[4 * i] = static_cast<std::uint8_t>(p >> 24);
    argb[4 * i + 1] = static_cast<std::uint8_t>(p >> 16);
    argb[4 * i + 2] = static_cast<std::uint8_t>(p >> 8);
    argb[4 * i + 3] = static_cast<std::uint8_t>(p);
  }
  return {.largura = img.width,
          .altura = img.height,
          .hotspot_x = img.xhot,
          .hotspot_y = img.yhot,
          .pixels_argb_b64 = base64::codificar(argb)};
}

class FonteCursorX11 final : public FonteCursor {
 public:
  FonteCursorX11(std::string nome, Conexao c) : nome_(std::move(nome)), conexao_(std::move(c)) {}

  std::expected<AmostraDoCursor, ErroCaptura> ler() override {
    if (!conexao_ || conexao_->perdida()) {
      conexao_.reset();
      auto c = conectar(nome_);
      if (!c) return std::unexpected(consulta_falhou());
      conexao_.emplace(std::move(*c));
      // Serials count afresh on a new server: the next shape goes out again.
      anterior_.reset();
    }
    Display* d = conexao_->display();
    XFixesCursorImage* img = nullptr;
    auto r = conexao_->com_armadilha([&] { img = XFixesGetCursorImage(d); });
    std::unique_ptr<XFixesCursorImage, int (*)(void*)> dono(img, XFree);
    if (!r || !img) return std::unexpected(consulta_falhou());
    const std::size_t n = std::size_t{img->width} * img->height;
    const bool invisivel = std::all_of(img->pixels, img->pixels + n, [](unsigned long p) { return (p >> 24 & 0xff) == 0; });
    AmostraDoCursor a{.forma = std::nullopt,
                      .x = img->x,
                      .y = img->y,
                      .serial = invisivel ? 0u : static_cast<std::uint32_t>(img->cursor_serial)};
    if (a.serial != 0 && a.serial != anterior_) a.forma = forma_de(*img);
    anterior_ = a.serial;
    return a;
  }

 private:
  std::string nome_;
  std::optional<Conexao> conexao_;
  std::optional<std::uint32_t> anterior_;
};

}  // namespace

std::expected<std::unique_ptr<FonteCursor>, ErroCaptura> abrir_cursor_x11(std::string_view display) {
  std::string nome(display);
  auto c = conectar(nome);
  if (!c) return std::unexpected(c.error());
  return std::make_unique<FonteCursorX11>(std::move(nome), std::move(*c));
}

}  // namespace qor::capture::x11

#include <gtest/gtest.h>

#include "qor-input/registros/registro.hpp"

namespace qor::input {
namespace {

RegistroDeTeclado tecla_(std::uint16_t scan, std::uint32_t f) { return {.wScan = scan, .dwFlags = f}; }
RegistroDeMouse mouse_(std::int32_t dados, std::uint32_t f) { return {.mouseData = dados, .dwFlags = f}; }

TEST(Registros, teclas_botoes_e_rolagem_pelas_tabelas) {
  EXPECT_EQ(registro_de_tecla(Key::ArrowLeft, true), tecla_(0x4B, 0x0009));
  EXPECT_EQ(registro_de_tecla(Key::ArrowLeft, false), tecla_(0x4B, 0x000B));
  EXPECT_EQ(registro_de_tecla(Key::KeyA, false), tecla_(0x1E, 0x000A));
  EXPECT_EQ(registro_de_tecla(Key::KeyA, true), tecla_(0x1E, 0x0008));

  struct Botao {
    MouseButton b;
    bool desce;
    RegistroDeMouse r;
  };
  for (const auto& c : {Botao{MouseButton::Left, true, mouse_(0, 0x0002)}, {MouseButton::Left, false, mouse_(0, 0x0004)},
                        {MouseButton::Middle, true, mouse_(0, 0x0020)}, {MouseButton::Middle, false, mouse_(0, 0x0040)},
                        {MouseButton::Right, true, mouse_(0, 0x0008)}, {MouseButton::Right, false, mouse_(0, 0x0010)},
                        {MouseButton::Back, false, mouse_(1, 0x0100)}, {MouseButton::Forward, true, mouse_(2, 0x0080)}})
    EXPECT_EQ(registro_de_botao(c.b, c.desce), c.r) << proto::nome(c.b) << c.desce;

  EXPECT_TRUE(registros_de_rolagem(0, 0).empty());
  EXPECT_EQ(registros_de_rolagem(0, 1), (std::vector<Registro>{mouse_(120, 0x0800)}));
  EXPECT_EQ(registros_de_rolagem(-2, 3), (std::vector<Registro>{mouse_(360, 0x0800), mouse_(-240, 0x1000)}));
  EXPECT_EQ(registros_de_rolagem(0, 20000000), (std::vector<Registro>{mouse_(2147483647, 0x0800)}));
  EXPECT_EQ(registros_de_rolagem(-20000000, 0), (std::vector<Registro>{mouse_(-2147483647 - 1, 0x1000)}));
}

TEST(Registros, texto_em_unidades_utf16_descidas_antes_das_subidas_por_caractere) {
  auto d = [](std::uint16_t u) -> Registro { return tecla_(u, 0x0004); };
  auto s = [](std::uint16_t u) -> Registro { return tecla_(u, 0x0006); };
  EXPECT_TRUE(registros_de_texto("").empty());
  EXPECT_EQ(registros_de_texto("é"), (std::vector<Registro>{d(0x00E9), s(0x00E9)}));
  EXPECT_EQ(registros_de_texto("\U0001F600"), (std::vector<Registro>{d(0xD83D), d(0xDE00), s(0xD83D), s(0xDE00)}));
  EXPECT_EQ(registros_de_texto("aB"), (std::vector<Registro>{d('a'), s('a'), d('B'), s('B')}));
  EXPECT_EQ(registros_de_texto("\xC3("), (std::vector<Registro>{d(0xFFFD), s(0xFFFD), d('('), s('(')}));
  EXPECT_EQ(caracteres_utf8("\xED\xA0\x80z"), (std::vector<char32_t>{U'\uFFFD', U'z'})) << "surrogate em UTF-8";
  EXPECT_EQ(caracteres_utf8("\xC0\xAF"), (std::vector<char32_t>{U'\uFFFD'})) << "forma longa demais";
}

TEST(Registros, posicao_normalizada_nas_bordas_e_no_meio) {
  struct Caso {
    std::int32_t p, origem, tamanho, esperado;
  };
  for (const auto& c : {Caso{0, -1920, 3840, 32776}, {-1920, -1920, 3840, 0}, {1919, -1920, 3840, 65535},
                        {960, 0, 1920, 32785}, {0, 0, 1920, 0}, {1919, 0, 1920, 65535}, {-1, 0, 1920, 0},
                        {1920, 0, 1920, 65535}, {5, 0, 1, 0}, {-2147483647 - 1, 0, 1920, 0},
                        {2147483647, -2147483647 - 1, 2147483647, 65535}})
    EXPECT_EQ(posicao_normalizada(c.p, c.origem, c.tamanho), c.esperado) << c.p << " em " << c.origem << "+" << c.tamanho;
  EXPECT_EQ(registro_de_movimento(0, 1079, {.x = -1920, .y = 0, .largura = 3840, .altura = 1080}),
            (RegistroDeMouse{.dx = 32776, .dy = 65535, .dwFlags = 0xC001}));
}

// The X11 sender plays an absolute record back to a pixel: every pixel of
// screens up to 65534 wide must come back as itself.
TEST(Registros, pixel_da_posicao_desfaz_a_normalizacao) {
  for (std::int32_t n : {1, 2, 3, 640, 1080, 1920, 3840, 7680, 65534}) {
    for (std::int32_t p = 0; p < n; ++p) {
      auto v = posicao_normalizada(p - 100, -100, n);
      ASSERT_EQ(pixel_da_posicao(v, -100, n), p - 100) << "tamanho " << n;
    }
  }
}

}  // namespace
}  // namespace qor::input

#include "qor-capture/passe_de_nitidez.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace qor::capture {
namespace {

struct Imagem {
  std::uint32_t largura, altura;
  std::vector<std::uint8_t> bgra;  // rows of largura × 4 + 4 bytes (a padded stride)

  std::uint32_t stride() const { return largura * 4 + 4; }
  Quadro quadro() const { return Quadro::com_bytes(bgra, largura, altura, stride()); }
  std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return bgra.data() + y * stride() + x * 4; }
  std::vector<std::uint8_t> bgr() const {
    std::vector<std::uint8_t> r;
    for (std::uint32_t y = 0; y < altura; ++y)
      for (std::uint32_t x = 0; x < largura; ++x)
        for (int c = 0; c < 3; ++c) r.push_back(bgra[y * stride() + x * 4 + c]);
    return r;
  }
};

// Noise with a flat band, so tiles compress differently.
Imagem imagem(std::uint32_t largura, std::uint32_t altura, unsigned semente) {
  Imagem im{largura, altura, {}};
  im.bgra.resize(std::size_t{im.stride()} * altura);
  std::mt19937 g(semente);
  for (std::size_t i = 0; i < im.bgra.size(); ++i) im.bgra[i] = (i / im.stride()) % 40 < 20 ? 0x33 : g();
  return im;
}

std::uint32_t u32(std::span<const std::uint8_t> p, std::size_t pos) {
  return p[pos] | p[pos + 1] << 8 | p[pos + 2] << 16 | std::uint32_t{p[pos + 3]} << 24;
}

// The tile indices a packet carries, in order.
std::vector<std::uint32_t> indices(std::span<const std::uint8_t> p) {
  std::vector<std::uint32_t> r;
  std::size_t pos = 16;
  for (std::uint32_t k = 0; k < u32(p, 12); ++k) {
    r.push_back(u32(p, pos));
    pos += 8 + u32(p, pos + 4);
  }
  return r;
}

TEST(PasseDeNitidez, OPrimeiroQuadroLevaTodosOsBlocosEOVisualizadorFicaIgual) {
  Imagem im = imagem(130, 70, 1);  // 3 × 2 tiles, the last column and row cut
  PasseDeNitidez host;
  PasseDeNitidez visualizador;

  auto pacote = host.gerar(im.quadro());
  ASSERT_TRUE(pacote);
  EXPECT_EQ(u32(*pacote, 0), 0x4E495431u);
  EXPECT_EQ(u32(*pacote, 4), 130u);
  EXPECT_EQ(u32(*pacote, 8), 70u);
  EXPECT_EQ(indices(*pacote), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  auto tela = visualizador.aplicar(*pacote);
  ASSERT_TRUE(tela);
  EXPECT_TRUE(std::ranges::equal(*tela, im.bgr()));
  EXPECT_TRUE(std::ranges::equal(host.imagem(), im.bgr()));
  EXPECT_EQ(visualizador.dimensoes(), (Dimensoes{130, 70}));

  // Unchanged: nothing.
  EXPECT_FALSE(host.gerar(im.quadro()));
  // A change in the unused fourth byte is no change.
  im.pixel(5, 5)[3] ^= 0xFF;
  EXPECT_FALSE(host.gerar(im.quadro()));

  struct Mudanca {
    std::uint32_t x, y, bloco;
  };
  for (auto m : {Mudanca{129, 69, 5}, Mudanca{64, 0, 1}, Mudanca{63, 64, 3}}) {
    SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
    im.pixel(m.x, m.y)[1] ^= 0x5A;
    pacote = host.gerar(im.quadro());
    ASSERT_TRUE(pacote);
    EXPECT_EQ(indices(*pacote), std::vector<std::uint32_t>{m.bloco});
    tela = visualizador.aplicar(*pacote);
    ASSERT_TRUE(tela);
    EXPECT_TRUE(std::ranges::equal(*tela, im.bgr()));
  }

  host.reiniciar();
  pacote = host.gerar(im.quadro());
  ASSERT_TRUE(pacote);
  EXPECT_EQ(indices(*pacote).size(), 6u);
}

TEST(PasseDeNitidez, UmTamanhoNovoLevaTodosOsBlocosEOVisualizadorMudaDeTamanho) {
  PasseDeNitidez host;
  PasseDeNitidez visualizador;
  const Imagem a = imagem(200, 100, 2);
  const Imagem b = imagem(64, 128, 3);
  for (const Imagem* im : {&a, &b, &a}) {
    auto pacote = host.gerar(im->quadro());
    ASSERT_TRUE(pacote);
    const std::size_t esperados = ((im->largura + 63) / 64) * ((im->altura + 63) / 64);
    EXPECT_EQ(indices(*pacote).size(), esperados);
    auto tela = visualizador.aplicar(*pacote);
    ASSERT_TRUE(tela);
    EXPECT_TRUE(std::ranges::equal(*tela, im->bgr()));
    EXPECT_EQ(visualizador.dimensoes(), host.dimensoes());
  }
}

TEST(PasseDeNitidez, UmQuadroSemPixelsNaoGeraNadaENaoMexeNoEstado) {
  PasseDeNitidez host;
  const Imagem im = imagem(100, 100, 4);
  ASSERT_TRUE(host.gerar(im.quadro()));
  const Quadro sem_pixels{.stride = 400, .largura = 100, .altura = 100};
  const Quadro curto = Quadro::com_bytes(std::vector<std::uint8_t>(400 * 100 - 1), 100, 100, 400);
  EXPECT_FALSE(host.gerar(sem_pixels));
  EXPECT_FALSE(host.gerar(curto));
  EXPECT_FALSE(host.gerar(im.quadro()));
}

TEST(PasseDeNitidez, VariosCompressoresDaoOMesmoPacoteQueUm) {
  const Imagem im = imagem(1920, 1080, 5);
  PasseDeNitidez um(1);
  PasseDeNitidez quatro(4);
  auto a = um.gerar(im.quadro());
  auto b = quatro.gerar(im.quadro());
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(indices(*a).size(), 30u * 17u);
  EXPECT_TRUE(*a == *b);
}

// A packet built by hand, for the refusals.
struct Bloco {
  std::uint32_t indice;
  std::vector<std::uint8_t> dados;
};

void u32_em(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

std::vector<std::uint8_t> comprimido(std::size_t bytes, std::uint8_t valor) {
  std::vector<std::uint8_t> bruto(bytes, valor);
  uLongf n = compressBound(bruto.size());
  std::vector<std::uint8_t> r(n);
  compress2(r.data(), &n, bruto.data(), bruto.size(), 6);
  r.resize(n);
  return r;
}

std::vector<std::uint8_t> montar(std::uint32_t magia, std::uint32_t largura, std::uint32_t altura,
                                 std::uint32_t contagem, const std::vector<Bloco>& blocos) {
  std::vector<std::uint8_t> p;
  u32_em(p, magia);
  u32_em(p, largura);
  u32_em(p, altura);
  u32_em(p, contagem);
  for (const auto& b : blocos) {
    u32_em(p, b.indice);
    u32_em(p, static_cast<std::uint32_t>(b.dados.size()));
    p.insert(p.end(), b.dados.begin(), b.dados.end());
  }
  return p;
}

TEST(PasseDeNitidez, AplicarRecusaPacotesMalFormadosSemMexerNaTela) {
  constexpr std::uint32_t M = PasseDeNitidez::kMagia;
  // 100 × 70: 2 × 2 tiles of 64×64, 36×64, 64×6 and 36×6 pixels.
  const auto cheio = comprimido(64 * 64 * 3, 7);
  const auto canto = comprimido(36 * 6 * 3, 9);
  auto truncado = montar(M, 100, 70, 1, {{0, cheio}});
  truncado.resize(truncado.size() - 1);
  auto cabecalho_pela_metade = montar(M, 100, 70, 1, {});
  cabecalho_pela_metade.push_back(0);
  auto sobra = montar(M, 100, 70, 1, {{3, canto}});
  sobra.push_back(0);
  auto com_lixo_no_fim = canto;
  com_lixo_no_fim.push_back(0);

  struct Caso {
    const char* nome;
    std::vector<std::uint8_t> pacote;
  };
  const Caso casos[] = {
      {"magia errada", montar(M + 1, 100, 70, 1, {{0, cheio}})},
      {"largura zero", montar(M, 0, 70, 0, {})},
      {"altura zero", montar(M, 100, 0, 0, {})},
      {"mais de 8192 × 8192 pixels", montar(M, 8193, 8192, 0, {})},
      {"mais blocos do que a imagem tem", montar(M, 100, 70, 5, {})},
      {"índice fora da imagem", montar(M, 100, 70, 1, {{4, canto}})},
      {"comprimento além do fim", truncado},
      {"cabeçalho de bloco pela metade", cabecalho_pela_metade},
      {"bloco que infla a menos", montar(M, 100, 70, 1, {{3, comprimido(36 * 6 * 3 - 1, 9)}})},
      {"bloco que infla a mais", montar(M, 100, 70, 1, {{3, comprimido(36 * 6 * 3 + 1, 9)}})},
      {"bloco do tamanho de outro", montar(M, 100, 70, 1, {{3, cheio}})},
      {"bloco que não é zlib", montar(M, 100, 70, 1, {{3, std::vector<std::uint8_t>(40, 0xAB)}})},
      {"dados além do fluxo do bloco", montar(M, 100, 70, 1, {{3, com_lixo_no_fim}})},
      {"bytes depois do último bloco", sobra},
      {"um bom e um mau: nada é pintado", montar(M, 100, 70, 2, {{0, comprimido(64 * 64 * 3, 1)}, {3, cheio}})},
      {"pacote menor que o cabeçalho", std::vector<std::uint8_t>{0x31, 0x54, 0x49, 0x4E}},
  };

  PasseDeNitidez visualizador;
  const auto inicial = montar(M, 100, 70, 2, {{0, cheio}, {3, canto}});
  ASSERT_TRUE(visualizador.aplicar(inicial));
  const std::vector<std::uint8_t> antes(visualizador.imagem().begin(), visualizador.imagem().end());
  EXPECT_EQ(antes[0], 7);
  EXPECT_EQ(antes[(69 * 100 + 99) * 3], 9);
  EXPECT_EQ(antes[(69 * 100 + 0) * 3], 0);  // a tile never painted stays black
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_FALSE(visualizador.aplicar(c.pacote));
    EXPECT_EQ(visualizador.dimensoes(), (Dimensoes{100, 70}));
    EXPECT_TRUE(std::ranges::equal(visualizador.imagem(), antes));
  }
  // A good packet still paints afterwards.
  auto tela = visualizador.aplicar(montar(M, 100, 70, 1, {{3, comprimido(36 * 6 * 3, 200)}}));
  ASSERT_TRUE(tela);
  EXPECT_EQ((*tela)[(69 * 100 + 99) * 3], 200);
  EXPECT_EQ((*tela)[0], 7);
}

}  // namespace
}  // namespace qor::capture

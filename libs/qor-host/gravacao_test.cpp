/*
 * Checks recordings by reading the file back, byte for byte, both while the recorder is open and
 * after it is destroyed. Inner scopes end the recorder's life at a chosen point, because its
 * destructor is what flushes the last bytes. Frames are generated from a size and a seed, on both
 * sides of the 8192-byte buffer, so the buffered and the direct write are both exercised.
 */
#include "qor-host/gravacao.hpp"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-host/testes/pasta_temporaria.hpp"

namespace qor::host {
namespace {

std::vector<std::uint8_t> ler(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::uint64_t le(const std::vector<std::uint8_t>& b, std::size_t em, std::size_t n) {
  std::uint64_t v = 0;
  // Each byte is widened to 64 bits before the shift, which can reach 56. Reading past the end
  // throws instead of returning garbage.
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{b.at(em + i)} << (8 * i);
  return v;
}

std::vector<std::uint8_t> quadro(std::size_t n, std::uint8_t semente) {
  std::vector<std::uint8_t> q(n);
  // The sum wraps to a byte; seed 1 gives 1, 8, 15. Different seeds make frames that were swapped
  // or mixed show up in the comparison.
  for (std::size_t i = 0; i < n; ++i) q[i] = static_cast<std::uint8_t>(semente + i * 7);
  return q;
}

mode_t modo(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

class GravacaoTest : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running without its folder.
  void SetUp() override { ASSERT_TRUE(pasta.criada()); }
  teste::PastaTemporaria pasta;
};

TEST_F(GravacaoTest, IvfFechadoLogoEhSoOCabecalho) {
  auto caminho = pasta / "s.ivf";
  {
    // The caller cuts a width of 70000 to its low 16 bits.
    auto g = Gravacao::abrir(caminho, false, static_cast<std::uint16_t>(70000), 1080, 30);
    ASSERT_TRUE(g) << g.error().texto();
    EXPECT_EQ(ler(caminho).size(), 0u) << "nothing reaches the disk before the close";
  }
  auto b = ler(caminho);
  ASSERT_EQ(b.size(), 32u);
  EXPECT_EQ(std::memcmp(b.data(), "DKIF", 4), 0);
  EXPECT_EQ(le(b, 4, 2), 0u);
  EXPECT_EQ(le(b, 6, 2), 32u);
  EXPECT_EQ(std::memcmp(b.data() + 8, "VP80", 4), 0);
  // 70000 - 65536 = 4464.
  EXPECT_EQ(le(b, 12, 2), 4464u);
  EXPECT_EQ(le(b, 14, 2), 1080u);
  EXPECT_EQ(le(b, 16, 4), 30u);
  EXPECT_EQ(le(b, 20, 4), 1u);
  // The frame count is not filled in on closing either.
  EXPECT_EQ(le(b, 24, 4), 0u);
  EXPECT_EQ(le(b, 28, 4), 0u);
  EXPECT_EQ(modo(caminho), 0600u);
}

TEST_F(GravacaoTest, QuadrosIvfLevamSeuTamanhoEOTempoEmQuadros) {
  auto caminho = pasta / "s.ivf";
  // The first two frames stay in the buffer with their headers. When the third arrives, the buffer
  // holds 32 + 12 + 100 + 12 + 5 + 12 = 173 bytes, which are flushed before its 70000 go out
  // directly.
  const std::vector<std::vector<std::uint8_t>> quadros = {quadro(100, 1), quadro(5, 2), quadro(70000, 3)};
  {
    auto g = Gravacao::abrir(caminho, false, 1920, 1080, 60);
    ASSERT_TRUE(g) << g.error().texto();
    for (const auto& q : quadros) ASSERT_TRUE(g->escrever_quadro(q));
    EXPECT_EQ(g->quadros_gravados(), 3u);
    // The large frame went straight out, after what the buffer held.
    EXPECT_EQ(ler(caminho).size(), 32u + 12 + 100 + 12 + 5 + 12 + 70000);
  }
  auto b = ler(caminho);
  std::size_t em = 32;
  for (std::size_t i = 0; i < quadros.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(le(b, em, 4), quadros[i].size());
    EXPECT_EQ(le(b, em + 4, 8), i);
    em += 12;
    // Stops the test before std::equal, which would read past the end of a short file.
    ASSERT_LE(em + quadros[i].size(), b.size());
    EXPECT_TRUE(std::equal(quadros[i].begin(), quadros[i].end(), b.begin() + static_cast<std::ptrdiff_t>(em)));
    em += quadros[i].size();
  }
  // Nothing may follow the last frame.
  EXPECT_EQ(em, b.size());
}

TEST_F(GravacaoTest, H264EhOsQuadrosEmSequenciaESubstituiUmArquivoExistenteComoDoDono) {
  auto caminho = pasta / "s.h264";
  {
    std::ofstream antigo(caminho, std::ios::binary);
    // Longer than the 9033 bytes recorded over it, so a file that was not truncated would keep a
    // tail of x.
    antigo << std::string(20000, 'x');
  }
  // Set explicitly, so the starting mode does not depend on the umask.
  ASSERT_EQ(::chmod(caminho.c_str(), 0644), 0);
  const auto a = quadro(9000, 5), b = quadro(33, 6);
  {
    auto g = Gravacao::abrir(caminho, true, 1920, 1080, 60);
    ASSERT_TRUE(g) << g.error().texto();
    // Checked while the recorder is still open: the mode is tightened on opening, before any frame
    // is written.
    EXPECT_EQ(modo(caminho), 0600u);
    ASSERT_TRUE(g->escrever_quadro(a));
    ASSERT_TRUE(g->escrever_quadro(b));
  }
  auto esperado = a;
  esperado.insert(esperado.end(), b.begin(), b.end());
  EXPECT_EQ(ler(caminho), esperado);
}

TEST_F(GravacaoTest, AbrirNumaPastaQueNaoExisteDizOMotivo) {
  // Opening creates the file but not its parent folder, which gives ENOENT.
  auto g = Gravacao::abrir(pasta / "nao" / "s.h264", true, 2, 2, 1);
  ASSERT_FALSE(g);
  EXPECT_TRUE(g.error().eh<ErroDoHost::Gravacao>());
  EXPECT_EQ(g.error().texto(), "não foi possível gravar a sessão: No such file or directory");
}

TEST(Gravacao, NumDiscoCheioOQuadroQueFalhouNaoGastaSeuTempoEOFechoAvisa) {
  teste::LinhasDeLog log("warn");
  {
    // On Linux this device accepts being opened and fails writes with ENOSPC. It is not a regular
    // file, so its mode is left alone.
    auto g = Gravacao::abrir("/dev/full", false, 640, 480, 30);
    ASSERT_TRUE(g) << g.error().texto();
    ASSERT_TRUE(g->escrever_quadro(quadro(100, 1)));  // still in the buffer
    // The 12-byte header still fits in the buffer; the 70000 bytes after it force the flush that
    // fails.
    auto falhou = g->escrever_quadro(quadro(70000, 2));
    ASSERT_FALSE(falhou);
    EXPECT_EQ(falhou.error().texto(), "não foi possível gravar a sessão: No space left on device");
    EXPECT_EQ(g->quadros_gravados(), 1u) << "the next frame keeps timestamp 1";
    // The failed frame is reported through its return value only; the warning belongs to the
    // close.
    EXPECT_TRUE(log.com("esvaziar").empty());
  }
  auto linhas = log.com("não foi possível esvaziar o buffer da gravação");
  // Exactly one line: the destructor tries the held bytes once and then drops them.
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find(" WARN qor_host::gravacao:"), std::string::npos) << linhas[0];
  EXPECT_NE(linhas[0].find("erro=\"No space left on device\""), std::string::npos) << linhas[0];
}

}  // namespace
}  // namespace qor::host

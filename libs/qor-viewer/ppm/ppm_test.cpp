#include "qor-viewer/ppm/ppm.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "qor-viewer/ppm/conversao.hpp"
#include "qor-viewer/testes/video_de_teste.hpp"

namespace qor::viewer {
namespace {

namespace fs = std::filesystem;

class GravarPpm : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = fs::temp_directory_path() / ("qor-ppm-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(pasta_);
    fs::create_directories(pasta_);
  }
  void TearDown() override { fs::remove_all(pasta_); }
  fs::path pasta_;
};

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST_F(GravarPpm, CriaAsPastasQueFaltamEGravaCabecalhoEOsBytesExatos) {
  // Larger than the 8 KiB buffer, so it is emptied several times.
  auto quadro = teste::quadro_liso(100, 60, 120, 70, 190);
  auto arquivo = pasta_ / "a" / "b" / nome_do_quadro(7);
  EXPECT_EQ(arquivo.filename(), "quadro-0007.ppm");
  ASSERT_TRUE(gravar_ppm(arquivo, quadro));
  auto rgb = quadro_para_rgb(quadro);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(ler(arquivo), "P6\n100 60\n255\n" + std::string(rgb->begin(), rgb->end()));
  // An existing file is truncated.
  auto pequeno = teste::quadro_liso(2, 2, 16, 128, 128);
  ASSERT_TRUE(gravar_ppm(arquivo, pequeno));
  EXPECT_EQ(ler(arquivo), "P6\n2 2\n255\n" + std::string(12, '\0'));
}

TEST_F(GravarPpm, UmaFalhaNomeiaAPastaOuOArquivoEUmQuadroRuimNaoCriaNada) {
  std::ofstream(pasta_ / "arquivo") << "x";
  auto quadro = teste::quadro_liso(2, 2, 16, 128, 128);
  // The parent cannot be created under a regular file: the folder is named.
  auto r = gravar_ppm(pasta_ / "arquivo" / "sub" / "quadro-0000.ppm", quadro);
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().eh<erro_do_viewer::Io>());
  EXPECT_EQ(r.error().como<erro_do_viewer::Io>()->caminho, (pasta_ / "arquivo" / "sub").string());
  EXPECT_NE(r.error().texto().find("(os error "), std::string::npos) << r.error().texto();
  // The file itself cannot be created: a folder stands in its place.
  fs::create_directories(pasta_ / "pasta.ppm");
  r = gravar_ppm(pasta_ / "pasta.ppm", quadro);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "erro de E/S em " + (pasta_ / "pasta.ppm").string() + ": Is a directory (os error 21)");
  // A picture that does not convert writes nothing, not even its folder.
  r = gravar_ppm(pasta_ / "nova" / "q.ppm", teste::quadro_liso(0, 2, 16, 128, 128));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().eh<erro_do_viewer::QuadroInconsistente>());
  EXPECT_FALSE(fs::exists(pasta_ / "nova"));
}

}  // namespace
}  // namespace qor::viewer

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/base64.hpp"
#include "qor-base/hex.hpp"
#include "qor-base/segredo.hpp"
#include "qor-base/texto.hpp"

namespace qor {
namespace {

TEST(Hex, ida_e_volta_e_os_dois_erros) {
  std::vector<std::uint8_t> bytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(hex::codificar(bytes), "0123456789abcdef");
  EXPECT_EQ(*hex::decodificar("0123456789ABCDEF"), bytes);
  EXPECT_EQ(hex::codificar({}), "");
  EXPECT_TRUE(hex::decodificar("")->empty());
  EXPECT_EQ(hex::decodificar("abc").error(), "hexadecimal com número ímpar de dígitos");
  EXPECT_EQ(hex::decodificar("0g").error(), "caractere não hexadecimal");
  EXPECT_EQ(hex::decodificar("é").error(), "caractere não hexadecimal");
}

TEST(Base64, estrito) {
  for (std::string_view t : {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg=="}) {
    auto b = base64::decodificar(t);
    ASSERT_TRUE(b) << t;
    EXPECT_EQ(base64::codificar(*b), t);
  }
  for (std::string_view ruim : {"Zg", "Zg=", "Z===", "Zh==", "Zm9v\n", "Zg==Zg==", "Zm=v"})
    EXPECT_FALSE(base64::decodificar(ruim)) << ruim;
}

TEST(Texto, entre_aspas_escapa_controles) {
  EXPECT_EQ(entre_aspas("a\"b\\c\n\t\r\x01\x7f é"), R"("a\"b\\c\n\t\r\u{1}\u{7f} é")");
}

TEST(Segredo, zera_ao_mover_e_ao_apagar) {
  std::array<std::uint8_t, 4> origem = {1, 2, 3, 4};
  SegredoFixo<4> a{std::span<const std::uint8_t, 4>(origem)};
  SegredoFixo<4> b = std::move(a);
  EXPECT_EQ(a.bytes()[0], 0);
  EXPECT_EQ(b.bytes()[3], 4);
  EXPECT_EQ(b.texto_de_depuracao(), "<redigida>");
  // Destruction zeroes the storage in place.
  alignas(SegredoFixo<4>) unsigned char memoria[sizeof(SegredoFixo<4>)];
  auto* s = new (memoria) SegredoFixo<4>(std::span<const std::uint8_t, 4>(origem));
  s->~SegredoFixo<4>();
  for (unsigned char c : memoria) EXPECT_EQ(c, 0);
}

TEST(Segredo, texto_curto_movido_nao_deixa_rastro) {
  SegredoTexto a(std::string("senha"));
  const char* interno = a.texto().data();  // the inline buffer of a short string
  SegredoTexto b = std::move(a);
  EXPECT_EQ(b.texto(), "senha");
  EXPECT_EQ(std::string_view(interno, 5), std::string_view("\0\0\0\0\0", 5));
}

class ArquivoAtomico : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = std::filesystem::temp_directory_path() /
             ("qor-base-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(pasta_);
  }
  void TearDown() override {
    std::filesystem::permissions(pasta_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(pasta_);
  }
  std::filesystem::path pasta_;
};

TEST_F(ArquivoAtomico, grava_somente_para_o_dono) {
  ASSERT_TRUE(criar_pastas(pasta_ / "a" / "b"));
  auto caminho = pasta_ / "a" / "b" / "politica.toml";
  ASSERT_TRUE(escrever_atomico(caminho, "um"));
  ASSERT_TRUE(escrever_atomico(caminho, "dois"));
  EXPECT_EQ(*ler_arquivo(caminho), "dois");
  struct stat st{};
  ::stat(caminho.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::stat((pasta_ / "a").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "a" / "b" / "politica.toml.tmp"));
}

TEST_F(ArquivoAtomico, falha_deixa_o_antigo_intacto) {
  ASSERT_TRUE(criar_pastas(pasta_));
  auto caminho = pasta_ / "conta.json";
  ASSERT_TRUE(escrever_atomico(caminho, "antigo"));
  // A folder where the temporary file must go makes the write fail.
  std::filesystem::create_directory(pasta_ / "conta.json.tmp");
  auto r = escrever_atomico(caminho, "novo");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().texto().find("conta.json.tmp"), std::string::npos) << r.error().texto();
  EXPECT_EQ(*ler_arquivo(caminho), "antigo");
  EXPECT_FALSE(ler_arquivo(pasta_ / "nada"));
}

}  // namespace
}  // namespace qor

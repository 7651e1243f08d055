/*
 * Checks the base helpers: hex and Base64 conversion, quoting of text for display, wiping of
 * secrets, atomic file writes and private folders. The file tests share a fixture that gives each
 * its own folder under the system's temporary one, and they check real permission bits there.
 * Those that depend on environment variables change them through a scoped object, since the
 * environment belongs to the whole process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/base64.hpp"
#include "qor-base/hex.hpp"
#include "qor-base/pasta_privada.hpp"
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
  // The letter takes two bytes in UTF-8, so the length is even and the error comes from the
  // digits, not from the count.
  EXPECT_EQ(hex::decodificar("é").error(), "caractere não hexadecimal");
}

TEST(Hex, textos_longos_em_qualquer_caixa_e_um_digito_ruim_em_qualquer_lugar) {
  std::vector<std::uint8_t> bytes(1000);
  // 37 is odd, so 256 consecutive values of i go through every byte value; i / 256 shifts each
  // later block by one, so the blocks differ.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 256);
  auto texto = hex::codificar(bytes);
  std::string esperado;
  for (auto b : bytes) {
    esperado += "0123456789abcdef"[b >> 4];
    esperado += "0123456789abcdef"[b & 0xF];
  }
  EXPECT_EQ(texto, esperado);
  EXPECT_EQ(*hex::decodificar(texto), bytes);
  std::string maiusculas = texto;
  for (auto& c : maiusculas) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(*hex::decodificar(maiusculas), bytes);
  for (std::size_t pos = 0; pos < 70; ++pos) {
    // These sit just outside the digit ranges: '/' and ':' around 0-9, '@' and 'G' around A-F, '`'
    // and 'g' around a-f. 0xE1 would turn into 'a' if its top bit were dropped.
    for (char ruim : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xe1'}) {
      std::string t = texto.substr(0, 70);
      t[pos] = ruim;
      auto r = hex::decodificar(t);
      ASSERT_FALSE(r) << pos << " " << int(ruim);
      EXPECT_EQ(r.error(), "caractere não hexadecimal");
    }
  }
}

TEST(Base64, estrito) {
  // The decoded lengths are 0, 1, 2, 3 and 4 bytes, which covers each amount of padding and a
  // padded group after a full one.
  for (std::string_view t : {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg=="}) {
    auto b = base64::decodificar(t);
    ASSERT_TRUE(b) << t;
    EXPECT_EQ(base64::codificar(*b), t);
  }
  // In order: two wrong lengths, a group with one digit, leftover bits, a trailing newline,
  // padding in the middle, and '=' before a digit.
  for (std::string_view ruim : {"Zg", "Zg=", "Z===", "Zh==", "Zm9v\n", "Zg==Zg==", "Zm=v"})
    EXPECT_FALSE(base64::decodificar(ruim)) << ruim;
}

TEST(Texto, entre_aspas_escapa_controles_e_o_que_nao_se_imprime) {
  struct Caso {
    std::string entrada;
    std::string_view esperado;
  };
  const Caso casos[] = {
      {"a\"b\\c\n\t\r\x01\x7f é", R"("a\"b\\c\n\t\r\u{1}\u{7f} é")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"c1\u0085 nbsp\u00a0 ls\u2028 ps\u2029", R"("c1\u{85} nbsp\u{a0} ls\u{2028} ps\u{2029}")"},
      {"rlo\u202e zw\u200b bom\ufeff priv\ue000", R"("rlo\u{202e} zw\u{200b} bom\u{feff} priv\u{e000}")"},
      {"não atribuído \U000e0080 ideográfico\u3000", R"("não atribuído \u{e0080} ideográfico\u{3000}")"},
      {"ç 日本 🙂 ' aspas simples", R"("ç 日本 🙂 ' aspas simples")"},
      {"quebrado \xff\xc3", R"("quebrado \xff\xc3")"},
  };
  for (const auto& c : casos) EXPECT_EQ(entre_aspas(c.entrada), c.esperado) << c.esperado;
}

TEST(Texto, caractere_entre_aspas_simples) {
  EXPECT_EQ(caractere_entre_aspas(U'?'), "'?'");
  // Here the single quote is escaped and the double quote is not, the reverse of `entre_aspas`.
  EXPECT_EQ(caractere_entre_aspas(U'\''), R"('\'')");
  EXPECT_EQ(caractere_entre_aspas(U'"'), R"('"')");
  EXPECT_EQ(caractere_entre_aspas(U'\0'), R"('\0')");
  EXPECT_EQ(caractere_entre_aspas(U'\u202e'), R"('\u{202e}')");
  EXPECT_EQ(caractere_entre_aspas(U'é'), "'é'");
}

TEST(Segredo, zera_ao_mover_e_ao_apagar) {
  std::array<std::uint8_t, 4> origem = {1, 2, 3, 4};
  SegredoFixo<4> a{std::span<const std::uint8_t, 4>(origem)};
  SegredoFixo<4> b = std::move(a);
  // Reading the moved-from object is deliberate: the move must wipe the source, not just copy out
  // of it.
  EXPECT_EQ(a.bytes()[0], 0);
  EXPECT_EQ(b.bytes()[3], 4);
  EXPECT_EQ(b.texto_de_depuracao(), "<redigida>");
  // Destruction zeroes the storage in place.
  alignas(SegredoFixo<4>) unsigned char memoria[sizeof(SegredoFixo<4>)];
  // Built in a buffer the test owns, so the bytes can still be read once the destructor has run.
  auto* s = new (memoria) SegredoFixo<4>(std::span<const std::uint8_t, 4>(origem));
  s->~SegredoFixo<4>();
  for (unsigned char c : memoria) EXPECT_EQ(c, 0);
}

TEST(Segredo, texto_curto_movido_nao_deixa_rastro) {
  SegredoTexto a(std::string("senha"));
  const char* interno = a.texto().data();  // the inline buffer of a short string
  SegredoTexto b = std::move(a);
  EXPECT_EQ(b.texto(), "senha");
  // The length is given because a view made from the bare literal would stop at its first zero and
  // be empty.
  EXPECT_EQ(std::string_view(interno, 5), std::string_view("\0\0\0\0\0", 5));
}

// The folder name joins the process id and the test name, so tests running in parallel do not
// share files. SetUp only clears that path; each test creates the folder itself.
class ArquivoAtomico : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = std::filesystem::temp_directory_path() /
             ("qor-base-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(pasta_);
  }
  void TearDown() override {
    // Gives the owner access back so that the removal can enter the folder. This overload throws
    // when the path is missing, so a test must have created `pasta_` before it ends.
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
  // The error must name the temporary path, which is where the write failed, and not just the
  // destination.
  EXPECT_NE(r.error().texto().find("conta.json.tmp"), std::string::npos) << r.error().texto();
  EXPECT_EQ(*ler_arquivo(caminho), "antigo");
  EXPECT_FALSE(ler_arquivo(pasta_ / "nada"));
}

// Points XDG_RUNTIME_DIR and TMPDIR somewhere for one test, then puts them back.
class Ambiente {
 public:
  Ambiente(const char* nome, const std::optional<std::string>& valor) : nome_(nome) {
    if (const char* antes = std::getenv(nome)) antes_ = antes;
    if (valor) ::setenv(nome, valor->c_str(), 1);
    else ::unsetenv(nome);
  }
  ~Ambiente() {
    if (antes_) ::setenv(nome_, antes_->c_str(), 1);
    else ::unsetenv(nome_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* nome_;
  // A copy, since the text from getenv may change once setenv runs. Empty means the variable was
  // not set, which the destructor restores by unsetting it rather than leaving it blank.
  std::optional<std::string> antes_;
};

// Uses lstat, so a symbolic link shows up as a link and not as the folder it points to.
mode_t modo_de(const std::filesystem::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

TEST_F(ArquivoAtomico, pasta_privada_no_runtime_ou_numa_pasta_nossa_do_temporario) {
  ASSERT_TRUE(criar_pastas(pasta_ / "run"));
  ASSERT_TRUE(criar_pastas(pasta_ / "tmp"));
  {
    Ambiente xdg("XDG_RUNTIME_DIR", (pasta_ / "run").string());
    auto p = pasta_privada("qorbridge-clipboard");
    ASSERT_TRUE(p) << p.error().texto();
    EXPECT_EQ(*p, pasta_ / "run" / "qorbridge-clipboard");
    EXPECT_TRUE(S_ISDIR(modo_de(*p)));
    EXPECT_EQ(modo_de(*p) & 0777, 0700u);
    ASSERT_TRUE(pasta_privada("qorbridge-clipboard")) << "a second call finds the folder ready";
  }
  // Without the runtime folder, the result moves under TMPDIR, inside a folder named after the
  // effective user id; both levels must be closed to others.
  Ambiente sem_xdg("XDG_RUNTIME_DIR", std::nullopt);
  Ambiente tmp("TMPDIR", (pasta_ / "tmp").string());
  auto p = pasta_privada("recebidos");
  ASSERT_TRUE(p) << p.error().texto();
  auto nossa = pasta_ / "tmp" / ("qorbridge-" + std::to_string(::geteuid()));
  EXPECT_EQ(*p, nossa / "recebidos");
  EXPECT_EQ(modo_de(nossa) & 0777, 0700u);
  EXPECT_EQ(modo_de(*p) & 0777, 0700u);
}

TEST_F(ArquivoAtomico, pasta_privada_recusa_link_e_pasta_aberta_a_outros) {
  ASSERT_TRUE(criar_pastas(pasta_ / "run"));
  ASSERT_TRUE(criar_pastas(pasta_ / "alheia"));
  ASSERT_TRUE(criar_pastas(pasta_ / "tmp"));
  auto nossa = pasta_ / "tmp" / ("qorbridge-" + std::to_string(::geteuid()));
  std::filesystem::create_directory_symlink(pasta_ / "alheia", pasta_ / "run" / "link");
  std::filesystem::create_directory_symlink(pasta_ / "alheia", nossa);
  ASSERT_EQ(::mkdir((pasta_ / "run" / "aberta").c_str(), 0700), 0);
  // The mode given to mkdir is filtered by the umask, while chmod sets exactly 0755, the number
  // the expected message quotes.
  ASSERT_EQ(::chmod((pasta_ / "run" / "aberta").c_str(), 0755), 0);
  struct Caso {
    bool com_xdg;
    std::string_view nome;
    std::string_view trecho;
  };
  // In the last case the link is the per-user folder under TMPDIR, not the requested name, so the
  // parent has to be checked too.
  const Caso casos[] = {
      {true, "link", "não é uma pasta (é um link ou outro tipo de arquivo)"},
      {true, "aberta", "dá acesso ao grupo ou a outros (modo 755)"},
      {false, "qualquer", "não é uma pasta (é um link ou outro tipo de arquivo)"},
  };
  Ambiente tmp("TMPDIR", (pasta_ / "tmp").string());
  for (const auto& c : casos) {
    // Lives for one turn of the loop, so each case starts from the original variable.
    Ambiente xdg("XDG_RUNTIME_DIR", c.com_xdg ? std::optional((pasta_ / "run").string()) : std::nullopt);
    auto p = pasta_privada(c.nome);
    ASSERT_FALSE(p) << c.nome;
    EXPECT_NE(p.error().texto().find(c.trecho), std::string::npos) << p.error().texto();
    EXPECT_TRUE(p.error().texto().starts_with("pasta privada \"")) << p.error().texto();
  }
  EXPECT_TRUE(std::filesystem::is_empty(pasta_ / "alheia")) << "nothing created through the link";
}

}  // namespace
}  // namespace qor

// The machine clipboard's rules, run against every backend: which copied
// files are read, text as the fallback, and the staging folder for files
// that arrive. Real files in a private temporary folder.
#include "qor-session/clipboard/clipboard_local.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "qor-files/testes/pasta_temporaria.hpp"
#include "qor-session/clipboard/area_falsa.hpp"
#include "qor-session/testes/areas.hpp"

namespace qor::session {
namespace {

namespace fs = std::filesystem;
using files::testes::PastaTemporaria;

// Each parameterised test puts something on one side of a `ClipboardDaMaquina` and looks at the
// other: it copies through `area_` and reads through `clipboard_`, or writes through `clipboard_`
// and inspects the area and the disk. `SetUp` points XDG_RUNTIME_DIR into the test's own folder
// before either object is built, so the staging folder lands where `espera()` says. The two plain
// tests at the end need no backend: one forces a read failure with `AreaFalsa`, the other checks a
// path predicate. The helpers here make files of an exact size and list a folder.
void criar(const fs::path& p, std::uint64_t tamanho, char byte = 'a') {
  fs::create_directories(p.parent_path());
  if (tamanho <= 4096) {
    std::ofstream(p, std::ios::binary) << std::string(tamanho, byte);
    return;
  }
  // A larger file gets its length from ftruncate without its bytes being written, so the 64 MiB
  // cases stay cheap. Its content reads as zeros, whatever `byte` says.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(tamanho)), 0);
  ::close(fd);
}

// Directory iteration has no defined order, so the names are sorted before tests compare them with
// a literal list. Subfolders are listed but not entered.
std::vector<std::string> nomes(const fs::path& pasta) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(pasta)) n.push_back(e.path().filename().string());
  std::sort(n.begin(), n.end());
  return n;
}

class ClipboardLocalTest : public testing::TestWithParam<testes::FabricaDeArea> {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", (pasta_ / "run").c_str(), 1);
    // The runtime folder must exist before the area and the clipboard are built; the XDG
    // specification also wants it open to its owner alone, hence the permissions on the next line.
    fs::create_directories(pasta_ / "run");
    fs::permissions(pasta_ / "run", fs::perms::owner_all);
    auto area = GetParam().criar();
    ASSERT_TRUE(area) << area.error();
    // A fatal failure above makes GoogleTest skip the test body, so tests may use both pointers
    // without checking them.
    area_ = std::move(*area);
    clipboard_ = std::make_unique<ClipboardDaMaquina>(area_->area);
  }
  // Spelled out here instead of being asked from the clipboard, so moving or renaming the staging
  // folder makes these tests fail.
  fs::path espera() const { return pasta_ / "run" / "qorbridge-clipboard"; }

  // Members are destroyed in reverse order: the clipboard goes first, then the area it was built
  // on, and the folder last.
  PastaTemporaria pasta_;
  std::unique_ptr<testes::AreaDeTeste> area_;
  std::unique_ptr<ClipboardDaMaquina> clipboard_;
};

// Seven paths are copied and one comes back from `ler`. The file of exactly `kMaiorArquivoCopiado`
// bytes shows that the limit is inclusive, and its neighbour one byte larger shows where it ends.
TEST_P(ClipboardLocalTest, DosArquivosCopiadosSoOsComunsDeAte64MiBForaDaPastaDeEsperaSaoLidos) {
  const auto d = pasta_.caminho();
  fs::create_directories(d / "pasta");
  criar(d / "64mib", kMaiorArquivoCopiado);
  criar(d / "64mib+1", kMaiorArquivoCopiado + 1);
  criar(d / "qorbridge-clipboard" / "nosso", 3);
  criar(d / ".qorbridge-clipboard" / "7" / "ctrl-c", 3);
  // A plain read-only open of a FIFO without a writer blocks, so a reader that opened before
  // checking the file type would hang here.
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
  ASSERT_TRUE(area_->copiar_caminhos({d / "pasta", d / "64mib", d / "64mib+1", d / "qorbridge-clipboard" / "nosso",
                                      d / ".qorbridge-clipboard" / "7" / "ctrl-c", d / "fifo", d / "sumiu"}));
  auto lido = clipboard_->ler();
  ASSERT_TRUE(lido) << lido.error().texto();
  ASSERT_TRUE(*lido);
  const auto* a = std::get_if<ClipboardConteudo::Arquivos>(&(*lido)->v);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->arquivos.size(), 1u);
  EXPECT_EQ(a->arquivos[0].nome, "64mib");
  EXPECT_EQ(a->arquivos[0].dados.size(), kMaiorArquivoCopiado);

  // The same seven paths, now returned as paths and not as bytes: the oversized file joins the
  // list, the other five are still dropped, and the copy order is kept.
  auto caminhos = clipboard_->ler_arquivos();
  ASSERT_TRUE(caminhos);
  EXPECT_EQ(*caminhos, (std::vector<fs::path>{d / "64mib", d / "64mib+1"})) << "no size limit for a Ctrl+C";
}

TEST_P(ClipboardLocalTest, SemArquivoLegivelValeOTextoEUmTextoVazioENada) {
  const auto d = pasta_.caminho();
  ASSERT_TRUE(area_->copiar_texto("olá"));
  auto texto = clipboard_->ler();
  ASSERT_TRUE(texto) << texto.error().texto();
  EXPECT_EQ(*texto, (ClipboardConteudo{ClipboardConteudo::Texto{"olá"}}));
  auto caminhos = clipboard_->ler_arquivos();
  ASSERT_TRUE(caminhos) << "text alone is no error";
  EXPECT_TRUE(caminhos->empty());

  // The only copied path does not exist and there is no text to fall back on. The outer result is
  // a success and the inner optional is empty, which is how "nothing to send" differs from an
  // error.
  ASSERT_TRUE(area_->copiar_caminhos({d / "sumiu"}));
  auto nada = clipboard_->ler();
  ASSERT_TRUE(nada) << nada.error().texto();
  EXPECT_FALSE(*nada);

  ASSERT_TRUE(area_->copiar_texto(""));
  auto vazio = clipboard_->ler();
  ASSERT_TRUE(vazio) << vazio.error().texto();
  EXPECT_FALSE(*vazio);
}

TEST_P(ClipboardLocalTest, ArquivosQueChegamFicamNaPastaDeEsperaComNomeDeUmSoComponente) {
  // Only the last component of a name survives: "../../x" becomes "x". Neither ".." nor "a/"
  // leaves a usable one, so both become "arquivo", which gives two files on disk but three
  // published paths.
  const ClipboardConteudo primeiro{ClipboardConteudo::Arquivos{{{"../../x", {1, 2}}, {"..", {3}}, {"a/", {4}}}}};
  ASSERT_TRUE(clipboard_->escrever(primeiro));
  EXPECT_EQ(nomes(espera()), (std::vector<std::string>{"arquivo", "x"}));
  // This is where "../../x" would land if it were joined to the staging folder unchanged, two
  // levels above it.
  EXPECT_FALSE(fs::exists(pasta_.caminho() / "x"));
  auto publicados = area_->caminhos();
  ASSERT_TRUE(publicados) << publicados.error();
  EXPECT_EQ(*publicados, (std::vector<fs::path>{espera() / "x", espera() / "arquivo", espera() / "arquivo"}));
  struct stat st {};
  ASSERT_EQ(::stat((espera() / "x").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const ClipboardConteudo segundo{ClipboardConteudo::Arquivos{{{"novo.txt", {5}}}}};
  ASSERT_TRUE(clipboard_->escrever(segundo));
  EXPECT_EQ(nomes(espera()), std::vector<std::string>{"novo.txt"}) << "a second write keeps only its own files";
  // The area still publishes the staged "novo.txt", so this read finds a path list whose only
  // entry is dropped.
  auto relido = clipboard_->ler();
  ASSERT_TRUE(relido);
  EXPECT_FALSE(*relido) << "our own staged files are never read back";
}

TEST_P(ClipboardLocalTest, EsvaziarAPastaNaoSegueLinksEUmLinkNoLugarDelaERecusado) {
  const auto d = pasta_.caminho();
  criar(d / "alheio" / "precioso", 3);
  // The folder is made in advance with a link already inside, so the write has something to empty
  // that a recursive delete following links would carry outside.
  fs::create_directories(espera());
  fs::permissions(espera(), fs::perms::owner_all);
  fs::create_symlink(d / "alheio", espera() / "link");
  ASSERT_TRUE(clipboard_->escrever({ClipboardConteudo::Arquivos{{{"f", {1}}}}}));
  EXPECT_TRUE(fs::exists(d / "alheio" / "precioso")) << "the link went, not what it points to";
  EXPECT_EQ(nomes(espera()), std::vector<std::string>{"f"});

  fs::remove_all(espera());
  // Now the staging folder itself is a link to someone else's folder. The write has to fail before
  // it empties or fills anything, which the last check confirms on the target.
  fs::create_symlink(d / "alheio", espera());
  auto r = clipboard_->escrever({ClipboardConteudo::Arquivos{{{"f", {1}}}}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::holds_alternative<ClipboardError::ClipboardIndisponivel>(r.error().v)) << r.error().texto();
  EXPECT_EQ(nomes(d / "alheio"), std::vector<std::string>{"precioso"});
}

TEST_P(ClipboardLocalTest, TresCaminhosPublicadosVoltamEmOrdem) {
  const auto d = pasta_.caminho();
  // A space, accented letters and a percent sign are what changes when a path list is encoded one
  // way and decoded another; the comparison below also fixes the order.
  std::vector<fs::path> tres = {d / "um", d / "dois com espaço", d / "três%"};
  for (const auto& p : tres) criar(p, 1);
  ASSERT_TRUE(clipboard_->escrever_arquivos(tres));
  auto lidos = clipboard_->ler_arquivos();
  ASSERT_TRUE(lidos) << lidos.error().texto();
  EXPECT_EQ(*lidos, tres);
  EXPECT_FALSE(clipboard_->escrever_arquivos({})) << "an empty list fails";
}

// The lambda's result becomes part of the test name, so each `nome` must be unique and hold only
// letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Backends, ClipboardLocalTest, testing::ValuesIn(testes::fabricas_de_area()),
                         [](const auto& info) { return info.param.nome; });

// A missing file lets the text stand in, but a path list that fails to read does not: the failure
// is returned although "texto também" is available.
TEST(ClipboardLocal, UmaListaQueNaoSeLeEErroMesmoComTexto) {
  auto area = std::make_shared<AreaFalsa>();
  area->copiar_caminhos({"/x"}, "texto também");
  area->mudar([](AreaFalsa::Estado& e) { e.falha_ao_ler_caminhos = ClipboardError::indisponivel("negado"); });
  auto r = ClipboardDaMaquina(area).ler();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "área de transferência indisponível: negado");
}

// Both folder names count, with and without the leading dot, and so does a path that ends in the
// folder itself. An extra letter before or after the name makes it another component.
TEST(ClipboardLocal, PastaDeEsperaReconhecidaPorComponenteExato) {
  const std::pair<const char*, bool> casos[] = {
      {"/tmp/qorbridge-clipboard/a", true}, {"/h/.qorbridge-clipboard/3/a", true}, {"/tmp/qorbridge-clipboardx/a", false},
      {"/tmp/a/qorbridge-clipboard", true}, {"/tmp/xqorbridge-clipboard", false},
  };
  for (auto [p, esperado] : casos) EXPECT_EQ(eh_da_pasta_de_espera(p), esperado) << p;
}

}  // namespace
}  // namespace qor::session

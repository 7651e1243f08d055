/*
 * Exercises the logging library from filter text to finished line: parsing a filter and asking it
 * for a target's level, formatting a line from fixed inputs, then logging through the macros into
 * an installed sink. Installing a sink replaces the one before it for the whole process, so these
 * tests share that state. The file test works in a temporary folder of its own and swaps its sink
 * for one that drops everything before it deletes the folder.
 */
#include "qor-base/log.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <vector>

namespace qor::log {
namespace {

TEST(Filtro, o_alvo_mais_especifico_decide) {
  struct Caso {
    std::string_view filtro;
    std::string_view alvo;
    Nivel nivel;
  };
  for (auto [filtro, alvo, nivel] : {
           // The rows on the default filter pin two rules: the longest matching target wins
           // (`qor_video::rate` gives Info although `qor_video` gives Debug), and a match ends at
           // a whole name or at `::`, so `qor_videos` falls to the general Warn. The others show
           // that a target no directive covers is off, that spaces and upper case are accepted,
           // and that of two general levels the later one counts.
           Caso{kFiltroPadrao, "qor_video::rate", Nivel::Info},
           Caso{kFiltroPadrao, "qor_video::rate::fino", Nivel::Info},
           Caso{kFiltroPadrao, "qor_video", Nivel::Debug},
           Caso{kFiltroPadrao, "qor_video::codec", Nivel::Debug},
           Caso{kFiltroPadrao, "qor_videos", Nivel::Warn},
           Caso{kFiltroPadrao, "qor_auth", Nivel::Warn},
           Caso{kFiltroPadrao, "qorbridge::agente", Nivel::Info},
           Caso{"warn,qor_video=debug", "qor_video::rate", Nivel::Debug},
           Caso{"", "qorbridge", Nivel::Desligado},
           Caso{"qor_auth=trace", "qor_auth", Nivel::Trace},
           Caso{"qor_auth=trace", "qorbridge", Nivel::Desligado},
           Caso{"info, qor_host = OFF", "qor_host::sessao", Nivel::Desligado},
           Caso{"debug,info", "x", Nivel::Info},
       }) {
    auto f = Filtro::ler(filtro);
    ASSERT_TRUE(f) << filtro;
    EXPECT_EQ(f->nivel_de(alvo), nivel) << filtro << " / " << alvo;
  }
  // Pins the length of the default filter, so an edit to its text has to be repeated here.
  EXPECT_EQ(kFiltroPadrao.size(), 157u);
  // Refused in turn: an unknown level, an unknown level for a target, an empty target, and a
  // target with a space inside.
  for (std::string_view ruim : {"verboso", "qor_auth=muito", "=info", "a b=info"}) EXPECT_FALSE(Filtro::ler(ruim)) << ruim;
}

// An empty variable is a valid filter that turns everything off; only an invalid or unset one
// falls back to the default. The variable belongs to the process, so the last step clears it.
TEST(Filtro, do_ambiente_cai_no_padrao_quando_invalido) {
  ::setenv("QOR_LOG", "nada disso", 1);
  EXPECT_EQ(Filtro::do_ambiente().nivel_de("qor_viewer"), Nivel::Debug);
  ::setenv("QOR_LOG", "", 1);
  EXPECT_EQ(Filtro::do_ambiente().nivel_de("qor_viewer"), Nivel::Desligado);
  ::setenv("QOR_LOG", "error", 1);
  EXPECT_EQ(Filtro::do_ambiente().nivel_de("qor_viewer"), Nivel::Error);
  ::unsetenv("QOR_LOG");
  EXPECT_EQ(Filtro::do_ambiente().nivel_de("qor_viewer"), Nivel::Debug);
}

// Stands in for an error type: a field takes it through `texto()` and prints the result without
// quotes.
struct Erro {
  std::string texto() const { return "falhou: sem rede"; }
};

// The time is in microseconds, so the last six digits, 000042, become the fraction. Text values
// are quoted and escaped, while numbers, booleans and error texts stand bare. The level is padded
// on the left to five columns, hence two spaces before WARN and one before ERROR.
TEST(Linha, formato_com_campos) {
  // 2026-12-26T08:43:38.000042Z
  EXPECT_EQ(formatar_linha(1798274618000042, Nivel::Warn, "qor_auth", "senha incorreta",
                           {campo("peer", "a\"b\n"), campo("n", 3), campo("ok", true), campo("erro", Erro{})}),
            "2026-12-26T08:43:38.000042Z  WARN qor_auth: senha incorreta peer=\"a\\\"b\\n\" n=3 ok=true "
            "erro=falhou: sem rede");
  EXPECT_EQ(formatar_linha(0, Nivel::Error, "qorbridge", "x", {}), "1970-01-01T00:00:00.000000Z ERROR qorbridge: x");
}

TEST(Linha, so_passa_o_que_o_filtro_deixa) {
  std::mutex m;
  std::vector<std::string> linhas;
  instalar_em_funcao(*Filtro::ler("warn,qor_host=debug"), [&](std::string_view l) {
    std::lock_guard g(m);
    linhas.emplace_back(l);
  });
  QOR_LOG_INFO("qor_auth", "não passa");
  QOR_LOG_WARN("qor_auth", "passa", campo("n", 1));
  QOR_LOG_DEBUG("qor_host::sessao", "também passa");
  QOR_LOG_TRACE("qor_host::sessao", "não passa");
  // An assertion that stops the test, since the lines below index both elements.
  ASSERT_EQ(linhas.size(), 2u);
  // Only the end is compared because the line starts with the current time.
  EXPECT_TRUE(linhas[0].ends_with("  WARN qor_auth: passa n=1")) << linhas[0];
  EXPECT_TRUE(linhas[1].ends_with("DEBUG qor_host::sessao: também passa")) << linhas[1];
}

// A file that is missing or empty gives an empty string, so the searches on it fail as ordinary
// expectations.
std::string conteudo_de(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Arquivo, gira_antes_da_linha_que_acha_o_arquivo_acima_do_limite) {
  std::string modelo = (std::filesystem::temp_directory_path() / "qor-log-XXXXXX").string();
  // `mkdtemp` writes the real name over the X's in place, so `modelo` must be a mutable string and
  // holds the folder's path afterwards.
  ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
  std::filesystem::path pasta = modelo, caminho = pasta / "x.log", antigo = pasta / "x.log.1";
  auto arquivo = instalar_em_arquivo(*Filtro::ler("info"), caminho, 100);
  ASSERT_TRUE(arquivo.aberto);
  EXPECT_FALSE(arquivo.erro_de_permissao);
  struct stat st{};
  ASSERT_EQ(::stat(caminho.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Each line is 59 bytes: the second carries the file past 100, the third
  // finds it there and starts a new file.
  for (int i = 1; i <= 3; ++i) QOR_LOG_INFO("qor_teste", "linha", campo("i", i), campo("x", "abc"));
  // Read while the file sink is still installed, so each line must have reached the file by the
  // time its macro returns.
  auto velho = conteudo_de(antigo), novo = conteudo_de(caminho);
  EXPECT_NE(velho.find("i=1"), std::string::npos);
  EXPECT_NE(velho.find("i=2"), std::string::npos);
  EXPECT_EQ(velho.find("i=3"), std::string::npos);
  EXPECT_NE(novo.find("i=3"), std::string::npos);
  EXPECT_EQ(std::count(novo.begin(), novo.end(), '\n'), 1);
  ASSERT_EQ(::stat(caminho.c_str(), &st), 0);
  // The file created by the rotation must be as private as the first one.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  instalar_em_funcao(Filtro::padrao(), [](std::string_view) {});
  std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace qor::log

/*
 * Runs names through `nome::validar` and compares the exact user text and diagnostic form of each
 * result. Both tests are tables walked by a loop, so a new rule or wording needs a new row and no
 * new code.
 */
#include "qor-files/nome.hpp"

#include <gtest/gtest.h>

namespace qor::files {
namespace {

struct Caso {
  std::string nome;
  std::string texto;  // empty: the name passes
};

// Several rows break two rules at once to fix which one is reported: "a/b:c" has a separator and a
// forbidden colon, and the separator wins. Reordering the checks in `validar` makes such rows
// fail.
TEST(Nome, cada_regra_na_sua_ordem_com_o_seu_texto) {
  // The explicit length in the null byte row keeps the literal from ending at the null. The
  // literal with \x7f is split because the hexadecimal escape would otherwise take the "b" as
  // another digit. The passing names near the end sit just outside the device rule: "COM0" is not
  // in the list, and "x.con" has the device name only as its extension.
  const Caso casos[] = {
      {"", "nome de arquivo vazio"},
      {std::string(255, 'a'), ""},
      {std::string(256, 'a'), "nome de arquivo tem 256 bytes, acima do limite de 255"},
      // Length in bytes, not characters: 128 two-byte letters.
      {[] { std::string s; for (int i = 0; i < 128; ++i) s += "é"; return s; }(),
       "nome de arquivo tem 256 bytes, acima do limite de 255"},
      {std::string("a\0b", 3), "nome de arquivo contém byte nulo"},
      {"a/b:c", R"(nome de arquivo contém separador de caminho: "a/b:c")"},
      {"a\\b", R"(nome de arquivo contém separador de caminho: "a\\b")"},
      {".", R"(nome de arquivo é uma referência a diretório: ".")"},
      {"..", R"(nome de arquivo é uma referência a diretório: "..")"},
      {"...", R"(nome de arquivo termina em ponto ou espaço: "...")"},
      {"a?b", R"(nome de arquivo contém caractere proibido '?': "a?b")"},
      {"x|y*z", R"(nome de arquivo contém caractere proibido '|': "x|y*z")"},
      {"diz \"oi\"", R"(nome de arquivo contém caractere proibido '"': "diz \"oi\"")"},
      {"a\tb", R"(nome de arquivo contém caractere de controle: "a\tb")"},
      {"a\x7f" "b", R"(nome de arquivo contém caractere de controle: "a\u{7f}b")"},
      {"a\u0085b", R"(nome de arquivo contém caractere de controle: "a\u{85}b")"},
      // A control character and a forbidden one: the forbidden test comes first.
      {"a\x01<b", R"(nome de arquivo contém caractere proibido '<': "a\u{1}<b")"},
      {"fdp.\u202etxt", R"(nome de arquivo contém caractere proibido '\u{202e}': "fdp.\u{202e}txt")"},
      {"a\u200bb", R"(nome de arquivo contém caractere proibido '\u{200b}': "a\u{200b}b")"},
      {"\ufeffbom", R"(nome de arquivo contém caractere proibido '\u{feff}': "\u{feff}bom")"},
      {"a\u2066b", R"(nome de arquivo contém caractere proibido '\u{2066}': "a\u{2066}b")"},
      {"fim.", R"(nome de arquivo termina em ponto ou espaço: "fim.")"},
      {"fim ", R"(nome de arquivo termina em ponto ou espaço: "fim ")"},
      {"con", R"(nome de arquivo é reservado pelo Windows: "con")"},
      {"Con.txt", R"(nome de arquivo é reservado pelo Windows: "Con.txt")"},
      {"lpt1.tar.gz", R"(nome de arquivo é reservado pelo Windows: "lpt1.tar.gz")"},
      {"aUx.c", R"(nome de arquivo é reservado pelo Windows: "aUx.c")"},
      {"COM9", R"(nome de arquivo é reservado pelo Windows: "COM9")"},
      {"CONSOLE", ""},
      {"COM0", ""},
      {"x.con", ""},
      {".con", ""},
      {".config", ""},
      {"relatório final (2).pdf", ""},
      {"日本語.txt", ""},
  };
  for (const auto& c : casos) {
    auto r = nome::validar(c.nome);
    if (c.texto.empty()) {
      // The streamed text is evaluated only on failure, when `r` does hold an error to read.
      ASSERT_TRUE(r) << c.nome << ": " << r.error().texto();
      EXPECT_EQ(*r, c.nome);
    } else {
      // Stops the test here, since calling `error()` on a result that holds a value is undefined.
      ASSERT_FALSE(r) << c.nome;
      EXPECT_EQ(r.error().texto(), c.texto);
    }
  }
}

TEST(Nome, formas_de_depuracao) {
  // The empty name and the null byte print the bare variant, the overlong name only its length,
  // and the others the quoted name.
  const std::pair<std::string, std::string> casos[] = {
      {"", "Vazio"},
      {std::string("\0", 1), "ByteNulo"},
      {"a?b", R"(CaractereProibido("a?b", '?'))"},
      {"a\u202eb", R"(CaractereProibido("a\u{202e}b", '\u{202e}'))"},
      {"a/b", R"(SeparadorDeCaminho("a/b"))"},
      {"..", R"(ReferenciaDeDiretorio(".."))"},
      {"a\nb", R"(CaractereDeControle("a\nb"))"},
      {"NUL", R"(ReservadoNoWindows("NUL"))"},
      {"a ", R"(TerminacaoAmbigua("a "))"},
      {std::string(300, 'x'), "LongoDemais(300)"},
  };
  for (const auto& [nome, forma] : casos) {
    // The loop variable `nome` does not hide the namespace here: lookup of a name before `::`
    // ignores variables.
    auto r = nome::validar(nome);
    ASSERT_FALSE(r) << forma;
    EXPECT_EQ(r.error().depuracao(), forma);
  }
}

}  // namespace
}  // namespace qor::files

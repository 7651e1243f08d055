#include "qor-app/tela/traducao.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace qor::app {
namespace {

struct EmIngles {
  EmIngles() { definir_flag_de_idioma(1); }
  ~EmIngles() { definir_flag_de_idioma(0); }
};

TEST(Traducao, TheTableIsSortedByBytesWithEachKeyOnce) {
  for (std::size_t i = 1; i < tabela_de_traducao.size(); ++i)
    EXPECT_LT(tabela_de_traducao[i - 1].portugues, tabela_de_traducao[i].portugues) << "linha " << i;
}

TEST(Traducao, EnglishFindsEveryRowAndOnlyExactTexts) {
  EmIngles ingles;
  for (const auto& linha : tabela_de_traducao) {
    EXPECT_EQ(traduzir(linha.portugues), linha.ingles);
    EXPECT_STREQ(traduzir(std::string(linha.portugues).c_str()), linha.ingles.data());
  }
  struct Caso {
    std::string entrada;
    std::string esperado;
  };
  const Caso casos[] = {
      {"Aceitar", "Accept"},
      {"Aceitar ", "Aceitar "},
      {" Aceitar", " Aceitar"},
      {"aceitar", "aceitar"},
      {" (nos seus favoritos)", " (in your favorites)"},
      {"Maria da Silva", "Maria da Silva"},
      {"123 456 789", "123 456 789"},
      {"", ""},
      {"\xff\xff", "\xff\xff"},
      {"Sistema", "System"},
      {"Chat", "Chat"},
      {"🖱 Mouse relativo", "🖱 Relative mouse"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(traduzir(std::string_view{c.entrada}), c.esperado) << c.entrada;
    EXPECT_STREQ(traduzir(c.entrada.c_str()), c.esperado.c_str()) << c.entrada;
  }
}

TEST(Traducao, PortugueseReturnsItsInputForEveryRow) {
  definir_flag_de_idioma(2);
  for (const auto& linha : tabela_de_traducao) {
    std::string entrada(linha.portugues);
    EXPECT_EQ(traduzir(std::string_view{entrada}).data(), entrada.data());
    EXPECT_EQ(traduzir(entrada.c_str()), entrada.c_str());
  }
  definir_flag_de_idioma(0);
}

// Every literal the screens hand to traduzir has its row, so no text stays
// Portuguese in the English interface by a typing slip.
TEST(Traducao, TheTableHoldsEveryLiteralTheCodeTranslates) {
  std::set<std::string, std::less<>> chaves;
  for (const auto& linha : tabela_de_traducao) chaves.emplace(linha.portugues);
  const std::regex chamada(R"(traduzir\(\s*"((?:[^"\\]|\\.)*)\"\s*\))");
  std::size_t vistos = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(QOR_APP_FONTES)) {
    auto ext = item.path().extension();
    if (ext != ".cpp" && ext != ".hpp") continue;
    if (item.path().filename().string().ends_with("_test.cpp")) continue;
    std::ifstream arquivo(item.path());
    std::stringstream conteudo;
    conteudo << arquivo.rdbuf();
    std::string texto = conteudo.str();
    for (std::sregex_iterator it(texto.begin(), texto.end(), chamada), fim; it != fim; ++it) {
      std::string literal = std::regex_replace((*it)[1].str(), std::regex(R"(\\n)"), "\n");
      literal = std::regex_replace(literal, std::regex(R"(\\")"), "\"");
      EXPECT_TRUE(chaves.contains(literal)) << item.path() << ": \"" << literal << "\"";
      ++vistos;
    }
  }
  // A pattern that matched nothing would pass vacuously: the screens
  // translate their texts, so some call must have been read.
  EXPECT_GT(vistos, 0u);
}

}  // namespace
}  // namespace qor::app

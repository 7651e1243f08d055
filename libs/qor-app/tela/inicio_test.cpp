#include "qor-app/tela/inicio.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "qor-app/testes/ambiente_temporario.hpp"

namespace qor::app {
namespace {

void escrever(const std::filesystem::path& caminho, const std::string& texto) {
  std::filesystem::create_directories(caminho.parent_path());
  std::ofstream(caminho, std::ios::binary) << texto;
}

void definir_locale(const char* lc_all, const char* lc_messages, const char* lang) {
  auto pôr = [](const char* nome, const char* valor) {
    if (valor)
      setenv(nome, valor, 1);
    else
      unsetenv(nome);
  };
  pôr("LC_ALL", lc_all);
  pôr("LC_MESSAGES", lc_messages);
  pôr("LANG", lang);
}

TEST(Inicio, TheLanguageFileWinsWhenItNamesALanguageElseTheSystemsLocale) {
  struct Caso {
    std::optional<std::string> arquivo;
    const char* lang;
    bool ingles;
  };
  const Caso casos[] = {
      {"en-US", "pt_BR.UTF-8", true}, {"EN", "pt_BR.UTF-8", true},   {"en\n", "pt_BR.UTF-8", true},
      {"pt_BR", "en_GB.UTF-8", false}, {"fr", "en_GB.UTF-8", true},  {"fr", "fr_FR.UTF-8", false},
      {"", "en_US.UTF-8", true},       {std::nullopt, "en", true},   {std::nullopt, "pt_BR", false},
      {std::nullopt, nullptr, false},  {std::nullopt, "C", false},
  };
  for (const auto& c : casos) {
    testes::AmbienteTemporario ambiente;
    if (c.arquivo) escrever(ambiente.config() / "idioma", *c.arquivo);
    definir_locale(nullptr, nullptr, c.lang);
    EXPECT_EQ(idioma_inicial_ingles(), c.ingles) << c.arquivo.value_or("(nenhum)") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(Inicio, TheSystemLanguageTakesTheFirstLocaleVariableSet) {
  struct Caso {
    const char *lc_all, *lc_messages, *lang;
    bool ingles;
  };
  const Caso casos[] = {
      {"en_US.UTF-8", "pt_BR", "pt_BR", true},
      {"", "en_GB", "pt_BR", true},
      {nullptr, nullptr, "en_US", true},
      {"pt_BR", "en_US", "en_US", false},
      {nullptr, "fr_FR", "en_US", false},
  };
  for (const auto& c : casos) {
    definir_locale(c.lc_all, c.lc_messages, c.lang);
    EXPECT_EQ(idioma_do_sistema_ingles(), c.ingles);
  }
}

TEST(Inicio, TheThemeIsExactlyClaroOrEscuroOnceTrimmed) {
  struct Caso {
    std::optional<std::string> arquivo;
    Tema tema;
  };
  const Caso casos[] = {
      {" escuro ", Tema::Escuro}, {"escuro\n", Tema::Escuro}, {"claro", Tema::Claro},
      {"Escuro", Tema::Sistema},  {"dark", Tema::Sistema},    {"", Tema::Sistema},
      {"sistema", Tema::Sistema}, {std::nullopt, Tema::Sistema},
  };
  for (const auto& c : casos) {
    testes::AmbienteTemporario ambiente;
    if (c.arquivo) escrever(ambiente.config() / "tema", *c.arquivo);
    EXPECT_EQ(tema_inicial(), c.tema) << c.arquivo.value_or("(nenhum)");
  }
}

TEST(Inicio, TheServerFileWinsOverTheEnvironmentWhichWinsOverTheDefault) {
  struct Caso {
    std::optional<std::string> arquivo;
    std::optional<std::string> env;
    std::string servidor;
  };
  const Caso casos[] = {
      {"wss://arquivo:8443", "ws://env:1", "wss://arquivo:8443"},
      {"   ", "ws://env:1", "ws://env:1"},
      {std::nullopt, "", ""},
      {std::nullopt, "\xff", kServidorPadrao},
      {std::nullopt, std::nullopt, kServidorPadrao},
  };
  for (const auto& c : casos) {
    testes::AmbienteTemporario ambiente;
    if (c.arquivo) escrever(ambiente.config() / "servidor", *c.arquivo);
    if (c.env)
      setenv("QOR_SERVIDOR", c.env->c_str(), 1);
    else
      unsetenv("QOR_SERVIDOR");
    EXPECT_EQ(servidor_inicial(), c.servidor);
  }
  unsetenv("QOR_SERVIDOR");
}

}  // namespace
}  // namespace qor::app

#pragma once
// A private world for one test: ProgramData, HOME and the XDG directories
// all point into a fresh temporary folder, removed at the end. ctest runs
// every test in a process of its own, so changing the environment is safe.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "qor-base/arquivo_atomico.hpp"

namespace qor::app::testes {

class AmbienteTemporario {
 public:
  AmbienteTemporario() {
    std::string modelo = (std::filesystem::temp_directory_path() / "qor-app-XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) ADD_FAILURE() << "mkdtemp falhou";
    raiz_ = modelo;
    definir("ProgramData", raiz_ / "programdata");
    definir("HOME", raiz_ / "casa");
    definir("XDG_CONFIG_HOME", raiz_ / "config");
    definir("XDG_DATA_HOME", raiz_ / "dados");
    definir("XDG_STATE_HOME", raiz_ / "estado");
    // The session's runtime folder too: the window's single-instance lock
    // lives there, so tests running side by side are separate sessions.
    definir("XDG_RUNTIME_DIR", raiz_ / "run");
    std::filesystem::create_directories(raiz_ / "run");
    std::filesystem::permissions(raiz_ / "run", std::filesystem::perms::owner_all);
    ::unsetenv("QOR_LOG");
    ::unsetenv("QOR_SEGREDO_ORG");
    std::filesystem::create_directories(raiz_ / "casa");
  }
  ~AmbienteTemporario() {
    std::error_code ec;
    std::filesystem::remove_all(raiz_, ec);
  }

  const std::filesystem::path& raiz() const { return raiz_; }
  std::filesystem::path maquina() const { return raiz_ / "programdata" / "qorfabricante" / "qorbridge"; }
  std::filesystem::path config() const { return raiz_ / "config" / "qorbridge"; }
  std::filesystem::path dados() const { return raiz_ / "dados" / "qorbridge"; }
  std::filesystem::path dados_locais() const { return raiz_ / "estado" / "qorbridge"; }

  // Writes a file, creating its folders.
  static void escrever(const std::filesystem::path& caminho, std::string_view conteudo) {
    std::filesystem::create_directories(caminho.parent_path());
    ASSERT_TRUE(escrever_atomico(caminho, conteudo, 0644));
  }
  static std::string ler(const std::filesystem::path& caminho) {
    auto lido = ler_arquivo(caminho);
    EXPECT_TRUE(lido) << caminho;
    return lido ? *lido : std::string();
  }

 private:
  static void definir(const char* nome, const std::filesystem::path& valor) {
    ::setenv(nome, valor.c_str(), 1);
  }
  std::filesystem::path raiz_;
};

}  // namespace qor::app::testes

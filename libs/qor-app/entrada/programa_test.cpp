// The qorbridge executable itself, run as a process in a private set of
// directories.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qor-app/entrada/acoes.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/auxiliares.hpp"
#include "qor-app/testes/processo_do_programa.hpp"
#include "qor-app/versao.hpp"

namespace qor::app {
namespace {

namespace fs = std::filesystem;
using testes::AmbienteTemporario;
using testes::rodar;

fs::path log_de(const AmbienteTemporario& amb, std::string_view base) {
  return amb.maquina() / "logs" / (std::string(base) + ".log");
}

TEST(Programa, VersaoEAjuda) {
  AmbienteTemporario amb;
  auto v = rodar(amb, {"--versao"});
  EXPECT_EQ(v.codigo, 0);
  EXPECT_TRUE(std::regex_match(v.saida, std::regex("qorbridge 0\\.1\\.17 \\(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}"
                                                   "( \u00b7 [0-9a-f]{7})?\\)\n")))
      << v.saida;
  EXPECT_EQ(v.saida, linha_de_versao() + "\n");

  const std::string ajuda = std::string(kTextoDeAjuda) + "\n";
  for (std::vector<std::string> args : {std::vector<std::string>{"--ajuda"}, {"-h"}, {"--definir-senha-fixa", "--ajuda"},
                                        {"--implantar", "tok", "--versao", "--help"}}) {
    auto r = rodar(amb, args);
    EXPECT_EQ(r.codigo, 0) << args[0];
    EXPECT_EQ(r.saida, ajuda) << args[0];
  }
  // Help and version come before the deployment file: nothing was written.
  EXPECT_FALSE(fs::exists(amb.maquina() / "implantacao"));
  EXPECT_EQ(rodar(amb, {"--implantar", "tok", "--versao"}).saida, v.saida);
}

TEST(Programa, OLogDoPapelSomenteDonoComALinhaDeInicio) {
  AmbienteTemporario amb;
  ASSERT_EQ(rodar(amb, {"--versao"}).codigo, 0);
  auto caminho = log_de(amb, "qorbridge");
  struct stat st{};
  ASSERT_EQ(::stat(caminho.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto texto = AmbienteTemporario::ler(caminho);
  EXPECT_TRUE(std::regex_search(texto, std::regex("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{6}Z  INFO "
                                                  "qorbridge: qorbridge iniciado versao=\"0\\.1\\.17\" build=\"" +
                                                  std::regex_replace(carimbo_do_build(), std::regex("[.()]"), "\\$&") +
                                                  "\"\n$")))
      << texto;

  // --servico wins over --agente; the service does not exist yet.
  auto r = rodar(amb, {"--agente", "--servico"});
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.erro, "qorbridge: --servico ainda não existe nesta versão\n");
  EXPECT_TRUE(fs::exists(log_de(amb, "qorbridge-servico")));
  EXPECT_FALSE(fs::exists(log_de(amb, "qorbridge-agente")));

  // Without a display the window cannot open.
  ::unsetenv("DISPLAY");
  auto janela = rodar(amb, {"--qualquer-coisa"});
  EXPECT_EQ(janela.codigo, 1);
  EXPECT_TRUE(janela.erro.starts_with("não foi possível abrir a janela: sem tela disponível")) << janela.erro;
}

TEST(Programa, OLogGiraAcimaDe5MiB) {
  struct Caso {
    std::size_t tamanho;
    bool gira;
  };
  for (auto caso : {Caso{5242880, false}, Caso{5242881, true}}) {
    SCOPED_TRACE(caso.tamanho);
    AmbienteTemporario amb;
    auto caminho = log_de(amb, "qorbridge");
    auto antigo = caminho;
    antigo += ".1";
    AmbienteTemporario::escrever(antigo, "geração mais velha");
    AmbienteTemporario::escrever(caminho, std::string(caso.tamanho, 'x'));
    ASSERT_EQ(rodar(amb, {"--versao"}).codigo, 0);
    auto atual = AmbienteTemporario::ler(caminho);
    EXPECT_NE(atual.find("qorbridge iniciado"), std::string::npos);
    if (caso.gira) {
      EXPECT_EQ(fs::file_size(antigo), caso.tamanho);
      EXPECT_EQ(atual.find('x'), std::string::npos);
    } else {
      EXPECT_EQ(AmbienteTemporario::ler(antigo), "geração mais velha");
      EXPECT_EQ(atual.substr(0, caso.tamanho), std::string(caso.tamanho, 'x'));
    }
  }
}

TEST(Programa, QorLogVazioNaoEscreveNada) {
  AmbienteTemporario amb;
  ::setenv("QOR_LOG", "", 1);
  ASSERT_EQ(rodar(amb, {"--versao"}).codigo, 0);
  auto caminho = log_de(amb, "qorbridge");
  EXPECT_TRUE(!fs::exists(caminho) || fs::file_size(caminho) == 0);
}

TEST(Programa, DefinirSenhaFixa) {
  struct Caso {
    std::vector<std::string> args;
    int codigo;
    std::string erro;
  };
  const Caso recusados[] = {
      {{"--definir-senha-fixa"}, 2, "--definir-senha-fixa exige a senha como argumento seguinte\n"},
      {{"--definir-senha-fixa", "abcdefghijk"}, 2, "a senha fixa precisa de pelo menos 12 caracteres\n"},
      {{"--definir-senha-fixa", "           a"}, 2, "a senha fixa precisa de pelo menos 12 caracteres\n"},
  };
  AmbienteTemporario amb;
  for (const auto& caso : recusados) {
    auto r = rodar(amb, caso.args);
    EXPECT_EQ(r.codigo, caso.codigo) << caso.args.back();
    EXPECT_EQ(r.erro, caso.erro);
    EXPECT_FALSE(fs::exists(amb.maquina() / "credencial_nao_assistida.json"));
  }

  AmbienteTemporario::escrever(amb.maquina() / "id", "123456789");
  const std::string senha = "Ãéíóúçâêôàüñ";  // twelve letters of two bytes each
  auto r = rodar(amb, {"--definir-senha-fixa", senha});
  EXPECT_EQ(r.codigo, 0) << r.erro;
  EXPECT_EQ(r.saida, "senha fixa definida para o ID 123 456 789 (a senha em si não é guardada)\n");
  auto id = *proto::PeerId::novo(123456789);
  testes::espera_credencial_da_senha(senha, id);
  EXPECT_EQ(AmbienteTemporario::ler(amb.maquina() / "credencial_nao_assistida.json").find(senha), std::string::npos);
}

TEST(Programa, ASenhaSomeDoVetorDeArgumentosDoProcesso) {
  AmbienteTemporario amb;
  AmbienteTemporario::escrever(amb.maquina() / "id", "123456789");
  const std::string senha = "uma senha fixa bem longa";
  std::string opcao = "--definir-senha-fixa", valor = senha;
  LinhaDeComando linha{{opcao, valor}, {opcao.data(), valor.data()}};
  EXPECT_EQ(definir_senha_fixa(linha), 0);
  EXPECT_EQ(valor, std::string(senha.size(), '\0'));
  EXPECT_EQ(opcao, "--definir-senha-fixa");
  testes::espera_credencial_da_senha(senha, testes::id(123456789));
}

TEST(Programa, Implantar) {
  AmbienteTemporario amb;
  const std::string a(64, 'a'), b(64, 'b');
  struct Caso {
    std::vector<std::string> args;
    const char* ambiente;  // QOR_SEGREDO_ORG, or unset
    int codigo;
    std::string arquivo;  // empty: no file
  };
  const Caso casos[] = {
      {{"--implantar"}, nullptr, 2, ""},
      {{"--implantar", "   "}, nullptr, 2, ""},
      {{"--implantar", " tok ", "--segredo-org"}, nullptr, 0, R"({"token":"tok","segredo_org_hex":""})"},
      {{"--implantar", "tok", "--segredo-org", "abcd"}, nullptr, 2, ""},
      {{"--implantar", "tok", "--segredo-org", b}, a.c_str(), 0,
       R"({"token":"tok","segredo_org_hex":")" + a + "\"}"},
      {{"--implantar", "tok", "--segredo-org", b}, "  ", 0, R"({"token":"tok","segredo_org_hex":")" + b + "\"}"},
      {{"--implantar", "tok"}, "xyz", 2, ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.args.size());
    fs::remove(amb.maquina() / "implantacao");
    if (caso.ambiente)
      ::setenv("QOR_SEGREDO_ORG", caso.ambiente, 1);
    else
      ::unsetenv("QOR_SEGREDO_ORG");
    auto r = rodar(amb, caso.args);
    EXPECT_EQ(r.codigo, caso.codigo) << r.erro;
    if (caso.arquivo.empty()) {
      EXPECT_FALSE(fs::exists(amb.maquina() / "implantacao"));
      EXPECT_TRUE(r.erro == "--implantar exige o token como argumento seguinte\n" ||
                  r.erro == "--segredo-org precisa de 64 dígitos hexadecimais\n")
          << r.erro;
    } else {
      EXPECT_EQ(r.saida, "implantação gravada; a máquina se cadastra na próxima conexão\n");
      EXPECT_EQ(AmbienteTemporario::ler(amb.maquina() / "implantacao"), caso.arquivo);
      EXPECT_EQ(fs::status(amb.maquina() / "implantacao").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
  }
}

}  // namespace
}  // namespace qor::app

#include "qor-host/sessao/listagem_de_pasta.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "qor-host/testes/pasta_temporaria.hpp"

namespace qor::host {
namespace {

using control::Controle;
using control::EntradaFs;

void criar_arquivo(const std::filesystem::path& p, std::size_t bytes) {
  std::ofstream f(p, std::ios::binary);
  f << std::string(bytes, 'z');
}

const Controle::ConteudoDiretorio& conteudo(const Controle& c) {
  static const Controle::ConteudoDiretorio vazio;
  auto* r = std::get_if<Controle::ConteudoDiretorio>(&c.v);
  EXPECT_NE(r, nullptr);
  return r ? *r : vazio;
}

class ListagemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pasta.criada()); }
  teste::PastaTemporaria pasta;
};

TEST_F(ListagemTest, PastasPrimeiroDepoisNomesEmMinusculasEUmLinkNaoEhPasta) {
  std::filesystem::create_directory(pasta / "A");
  std::filesystem::create_directory(pasta / "z-pasta");
  criar_arquivo(pasta / "b", 3);
  criar_arquivo(pasta / "a", 0);
  criar_arquivo(pasta / "B.txt", 12);
  std::filesystem::create_directory_symlink(pasta / "A", pasta / "atalho");
  const std::string caminho = pasta.caminho().string() + "/";

  auto resposta = listar_pasta_para_o_viewer(caminho);
  const auto& c = conteudo(resposta);
  EXPECT_EQ(c.caminho, caminho) << "answered as given";
  EXPECT_EQ(c.pai, pasta.caminho().parent_path().string());
  const auto tamanho_do_link = std::filesystem::read_symlink(pasta / "atalho").string().size();
  const std::vector<EntradaFs> esperado = {
      {"A", true, 0}, {"z-pasta", true, 0}, {"a", false, 0}, {"atalho", false, tamanho_do_link},
      {"b", false, 3}, {"B.txt", false, 12},
  };
  EXPECT_EQ(c.entradas, esperado);
}

TEST_F(ListagemTest, OPaiEhOCaminhoSemSeuUltimoComponente) {
  std::filesystem::create_directories(pasta / "x" / "y");
  struct Caso {
    std::string caminho;
    std::optional<std::string> pai;
  };
  const std::string base = pasta.caminho().string();
  const Caso casos[] = {
      {"/", std::nullopt},
      {"//", std::nullopt},
      {"/tmp", "/"},
      {base + "/x/y", base + "/x"},
      {base + "/x/y/", base + "/x"},
      {base + "/x//y", base + "/x"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caminho);
    EXPECT_EQ(conteudo(listar_pasta_para_o_viewer(c.caminho)).pai, c.pai);
  }
}

TEST_F(ListagemTest, UmArquivoOuUmaPastaQueNaoExisteDaoErroFsComOMotivoDoSistema) {
  criar_arquivo(pasta / "f", 1);
  struct Caso {
    std::string caminho, motivo;
  };
  const Caso casos[] = {
      {(pasta / "f").string(), "Not a directory"},
      {(pasta / "nada").string(), "No such file or directory"},
  };
  for (const auto& c : casos) {
    auto r = listar_pasta_para_o_viewer(c.caminho);
    EXPECT_EQ(r, (Controle{Controle::ErroFs{c.caminho, c.motivo}}));
  }
}

TEST_F(ListagemTest, UmPedidoVazioListaAPastaPessoal) {
  criar_arquivo(pasta / "em-casa", 4);
  ASSERT_EQ(::setenv("HOME", pasta.caminho().c_str(), 1), 0);
  auto resposta = listar_pasta_para_o_viewer("");
  const auto& c = conteudo(resposta);
  EXPECT_EQ(c.caminho, pasta.caminho().string());
  EXPECT_EQ(c.entradas, (std::vector<EntradaFs>{{"em-casa", false, 4}}));
}

TEST_F(ListagemTest, UmaListagemQuePassariaDoLimiteDaMensagemRespondeErroFs) {
  // About 300 bytes an entry once encoded: 30000 of them pass 8 MiB.
  const std::string prefixo(240, 'n');
  for (int i = 0; i < 30000; ++i) {
    auto nome = (pasta / (prefixo + std::to_string(i))).string();
    int fd = ::open(nome.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << nome;
    ::close(fd);
  }
  const std::string caminho = pasta.caminho().string();
  EXPECT_EQ(listar_pasta_para_o_viewer(caminho),
            (Controle{Controle::ErroFs{caminho,
                                       "a pasta tem entradas demais para listar (a resposta passaria de 8 MiB)"}}));
}

}  // namespace
}  // namespace qor::host

#include "qor-host/clipboard_fluxo/fluxo_de_arquivo.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "qor-files/testes/pasta_temporaria.hpp"
#include "qor-host/clipboard_virtual/registro_de_conteudos.hpp"
#include "qor-host/testes/linhas_de_log.hpp"

namespace qor::host {
namespace {

using namespace std::chrono_literals;

TEST(FluxoDeArquivo, ReadDaOQueHaENoFimFalhaComOTextoNoLog) {
  files::testes::PastaTemporaria pasta;
  auto caminho = pasta / "mil";
  std::ofstream(caminho, std::ios::binary) << std::string(1000, 'q');
  auto registro = RegistroDeConteudos::novo();
  auto conteudo = registro.obter_ou_criar(5, 0).conteudo;
  conteudo->recebendo(caminho, 1000);
  auto fluxo = FluxoDeArquivo::novo(conteudo, 60s);
  std::vector<char> buf(4096);
  std::uint32_t lidos = 77;

  EXPECT_EQ(fluxo->Read(nullptr, 10, &lidos), E_POINTER);
  EXPECT_EQ(fluxo->Read(buf.data(), 4096, &lidos), S_FALSE);
  EXPECT_EQ(lidos, 1000u);
  EXPECT_EQ(fluxo->Read(buf.data(), 0, &lidos), S_OK);
  EXPECT_EQ(lidos, 0u);
  EXPECT_EQ(fluxo->Seek(0, 0, nullptr), E_NOTIMPL);

  teste::LinhasDeLog log("warn");
  registro.substituir_grupo(7);
  lidos = 77;
  EXPECT_EQ(fluxo->Read(buf.data(), 4096, &lidos), E_FAIL);
  EXPECT_EQ(lidos, 77u);
  auto linhas = log.com("fluxo do clipboard falhou; o Explorer vai abortar");
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find("o clipboard foi substituído"), std::string::npos) << linhas[0];
}

}  // namespace
}  // namespace qor::host

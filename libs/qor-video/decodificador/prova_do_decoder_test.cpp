/*
 * Checks the decoder self-test through what it logs: a helper captures the lines of one run and
 * the tests search their text. One test replays a whole encoded stream, the other the same kind of
 * stream with its IDR picture cut away. Lines arrive in the order of the option table, so a test
 * can pick a setting by index.
 */
#include "qor-video/decodificador/prova_do_decoder.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qor-base/log.hpp"
#include "qor-video/testes/fluxo.hpp"

namespace qor::video {
namespace {

std::vector<std::string> linhas_da_prova(std::span<const std::vector<std::uint8_t>> unidades) {
  std::vector<std::string> linhas;
  log::instalar_em_funcao(*log::Filtro::ler("qor_video::decoder=info"),
                          [&](std::string_view l) { linhas.emplace_back(l); });
  // Deliberately unlike the 640 × 360 streams of the tests: the logged size must come from the
  // decoded pictures, not from these arguments.
  provar_decoder(unidades, 1280, 720);
  // The capturing function refers to the local `linhas`, so it has to be replaced before this
  // function returns.
  log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {});
  return linhas;
}

TEST(ProvarDecoder, UmaLinhaPorAjusteComUnidadesImagensErrosETamanho) {
  const auto fluxo = testes::codificar_fluxo(640, 360, 12);
  ASSERT_EQ(fluxo.size(), 12u);
  std::vector<std::vector<std::uint8_t>> inteiro;
  for (const auto& q : fluxo) inteiro.push_back(q.dados);
  const auto linhas = linhas_da_prova(inteiro);
  ASSERT_EQ(linhas.size(), 4u);
  for (const auto& linha : linhas) {
    EXPECT_NE(linha.find("PROVA DO DECODER"), std::string::npos) << linha;
    EXPECT_NE(linha.find("unidades=12 imagens=12 erros=0 largura=640 altura=360"), std::string::npos) << linha;
  }
}

// Parameter sets but no IDR picture, then deltas: the viewer's setting
// shows nothing, the one that shows corrupt output shows the stream is
// there: the lines tell the two apart.
TEST(ProvarDecoder, SemOQuadroIdrSoOAjusteDeSaidaCorrompidaMostraImagens) {
  const auto fluxo = testes::codificar_fluxo(640, 360, 12);
  ASSERT_EQ(fluxo.size(), 12u);
  const auto& chave = fluxo[0].dados;
  std::size_t fim_dos_parametros = chave.size();
  // Finds 00 00 01 followed by a header whose low five bits are 5, for example 0x65, and cuts just
  // before that start code.
  for (std::size_t k = 0; k + 4 < chave.size(); ++k)
    if (chave[k] == 0 && chave[k + 1] == 0 && chave[k + 2] == 1 && (chave[k + 3] & 0x1F) == 5) {
      fim_dos_parametros = k;
      break;
    }
  // Without this, a stream with no type 5 unit would keep its whole first unit.
  ASSERT_LT(fim_dos_parametros, chave.size());
  std::vector<std::vector<std::uint8_t>> sem_idr{{chave.begin(), chave.begin() + fim_dos_parametros}};
  for (std::size_t i = 1; i < fluxo.size(); ++i) sem_idr.push_back(fluxo[i].dados);
  const auto linhas = linhas_da_prova(sem_idr);
  ASSERT_EQ(linhas.size(), 4u);
  EXPECT_NE(linhas[0].find("imagens=0 "), std::string::npos) << linhas[0];
  EXPECT_NE(linhas[2].find("saída corrompida"), std::string::npos) << linhas[2];
  EXPECT_EQ(linhas[2].find("imagens=0 "), std::string::npos) << linhas[2];
}

}  // namespace
}  // namespace qor::video

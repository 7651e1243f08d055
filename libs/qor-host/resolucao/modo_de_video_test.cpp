#include "qor-host/resolucao/modo_de_video.hpp"

#include <gtest/gtest.h>

#include "qor-host/resolucao/exibicao_falsa.hpp"
#include "qor-host/testes/linhas_de_log.hpp"

namespace qor::host {
namespace {

using M = ModoDeVideo;

TEST(EscolherModoDeVideo, OMaiorQueCabeOuOMenorDeTodos) {
  struct Caso {
    std::string nome;
    std::vector<M> modos;
    std::uint32_t largura, altura;
    std::optional<M> esperado;
  };
  const Caso casos[] = {
      {"o exato", {{800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}}, 1280, 720, M{1280, 720}},
      {"mais pixels ganha do formato", {{1280, 1024}, {1600, 900}}, 1600, 1200, M{1600, 900}},
      {"só um cabe", {{1280, 960}, {1440, 900}}, 1280, 1024, M{1280, 960}},
      {"nada cabe: o menor", {{1024, 768}, {800, 600}, {1920, 1080}}, 640, 360, M{800, 600}},
      {"nada cabe: o primeiro dos menores iguais", {{1200, 800}, {960, 1000}, {1000, 960}}, 100, 100,
       M{1200, 800}},
      // Ratios 8 and 2 against 5: the same distance, the same pixel count.
      {"pixels e distância iguais: o último", {{800, 100}, {400, 200}}, 1000, 200, M{400, 200}},
      {"pixels e distância iguais: o último, na outra ordem", {{400, 200}, {800, 100}}, 1000, 200, M{800, 100}},
      {"pixels iguais: o formato mais perto", {{1600, 900}, {1200, 1200}, {900, 1600}}, 1600, 1600,
       M{1200, 1200}},
      {"pedido zero", {{800, 600}}, 0, 600, std::nullopt},
      {"lista vazia", {}, 800, 600, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(escolher_modo_de_video(c.modos, c.largura, c.altura), c.esperado);
  }
}

TEST(AjustarResolucao, GuardaOModoDeAntesDoPrimeiroPedidoERestauraUmaVez) {
  ExibicaoFalsa tela(M{1920, 1080}, {{{1280, 720}, 32}, {{1920, 1080}, 32}, {{1024, 768}, 24}, {{1280, 720}, 32}});
  std::optional<M> original;
  teste::LinhasDeLog log;

  EXPECT_EQ(ajustar_resolucao(tela, original, 1300, 800), (M{1280, 720}));
  EXPECT_EQ(ajustar_resolucao(tela, original, 1024, 768), (M{1024, 768}));
  EXPECT_EQ(original, (M{1920, 1080}));
  EXPECT_EQ(tela.trocas(), (std::vector<M>{{1280, 720}, {1024, 768}}));
  EXPECT_EQ(log.com("INFO qor_host::resolucao_windows: resolução trocada a pedido do viewer largura=1024 altura=768")
                .size(),
            1u);

  EXPECT_EQ(restaurar_resolucao(tela, original), (M{1920, 1080}));
  EXPECT_EQ(original, std::nullopt);
  EXPECT_EQ(restaurar_resolucao(tela, original), std::nullopt) << "a second restore does nothing";
  EXPECT_EQ(tela.trocas(), (std::vector<M>{{1280, 720}, {1024, 768}, {1920, 1080}}));
}

TEST(AjustarResolucao, OModoAtualNaoTrocaNadaMasEhGuardado) {
  ExibicaoFalsa tela(M{1920, 1080}, {{{1920, 1080}, 32}, {{1280, 720}, 32}});
  std::optional<M> original;
  teste::LinhasDeLog log;
  EXPECT_EQ(ajustar_resolucao(tela, original, 1920, 1080), (M{1920, 1080}));
  EXPECT_TRUE(tela.trocas().empty());
  EXPECT_TRUE(log.linhas().empty());
  EXPECT_EQ(original, (M{1920, 1080}));
}

TEST(AjustarResolucao, ModosDe16BitsNuncaSaoEscolhidos) {
  ExibicaoFalsa tela(M{1920, 1080}, {{{1280, 720}, 16}, {{1024, 768}, 32}, {{1920, 1080}, 32}});
  std::optional<M> original;
  EXPECT_EQ(ajustar_resolucao(tela, original, 1280, 720), (M{1024, 768}));
  ExibicaoFalsa so_16(M{1920, 1080}, {{{1280, 720}, 16}});
  std::optional<M> outro;
  EXPECT_EQ(ajustar_resolucao(so_16, outro, 1280, 720), std::nullopt);
  EXPECT_EQ(outro, (M{1920, 1080})) << "the current mode was read, so it is saved";
  EXPECT_TRUE(so_16.trocas().empty());
}

TEST(AjustarResolucao, UmaTrocaRecusadaAvisaComOCodigoENaoDevolveModo) {
  ExibicaoFalsa tela(M{1920, 1080}, {{{1280, 720}, 32}, {{1920, 1080}, 32}});
  tela.recusar_com(3);
  std::optional<M> original;
  teste::LinhasDeLog log;
  EXPECT_EQ(ajustar_resolucao(tela, original, 1280, 720), std::nullopt);
  EXPECT_EQ(original, (M{1920, 1080}));
  EXPECT_EQ(restaurar_resolucao(tela, original), std::nullopt);
  EXPECT_EQ(original, std::nullopt) << "a failed restore is not retried";
  auto avisos = log.com("WARN qor_host::resolucao_windows: não consegui trocar a resolução");
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_NE(avisos[0].find("largura=1280 altura=720 codigo=3"), std::string::npos) << avisos[0];
}

TEST(AjustarResolucao, SemModoAtualNadaMuda) {
  ExibicaoFalsa tela(std::nullopt, {{{1280, 720}, 32}});
  std::optional<M> original;
  EXPECT_EQ(ajustar_resolucao(tela, original, 1280, 720), std::nullopt);
  EXPECT_EQ(original, std::nullopt);
  EXPECT_TRUE(tela.trocas().empty());
}

}  // namespace
}  // namespace qor::host

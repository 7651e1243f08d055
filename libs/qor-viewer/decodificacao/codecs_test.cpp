/*
 * Checks which codecs the viewer says it can decode, the texts built from that list, and the two
 * environment switches that change it. Cases that need a switch run their body in a child process,
 * which hands back one string for the parent to compare: empty when nothing differed, or the error
 * text under test. The last case drives a whole `EstadoDoVideo` with a hand-moved clock, to show
 * that measurement mode times arrivals without creating a decoder.
 */
#include "qor-viewer/decodificacao/codecs.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qor-viewer/decodificacao/estado_do_video.hpp"
#include "qor-viewer/testes/video_de_teste.hpp"

namespace qor::viewer {
namespace {

using namespace std::chrono_literals;
using proto::CodecKind;

TEST(CodecsDecodificaveis, SemInterruptoresEstaMaquinaDecodificaH264) {
  // Holds while the test process itself has neither switch set to "1": this case reads the
  // environment it was started with.
  EXPECT_EQ(codecs_decodificaveis(), std::vector<CodecKind>{CodecKind::H264});
  EXPECT_FALSE(medir_sem_decodificar());
  auto h264 = criar_decoder(CodecKind::H264, 1280, 720);
  ASSERT_TRUE(h264) << h264.error().texto();
  EXPECT_EQ((*h264)->codec(), CodecKind::H264);
  EXPECT_TRUE((*h264)->sem_imagem());
  auto vp8 = criar_decoder(CodecKind::Vp8, 1280, 720);
  // ASSERT, since calling `error()` on an expected that holds a value is undefined: the case has
  // to stop here.
  ASSERT_FALSE(vp8);
  EXPECT_EQ(vp8.error().texto(),
            "o host está transmitindo em video/VP8, e este viewer decodifica video/H264. Use um host que produza "
            "video/H264");
}

TEST(TextoDosCodecs, NenhumOuOsNomesMimeSeparadosPorVirgula) {
  EXPECT_EQ(texto_dos_codecs({}), "nenhum codec");
  EXPECT_EQ(texto_dos_codecs(std::vector{CodecKind::H264}), "video/H264");
  EXPECT_EQ(texto_dos_codecs(std::vector{CodecKind::H264, CodecKind::Vp8}), "video/H264, video/VP8");
}

// The switches are read once per process: each case runs in a child.
TEST(CodecsDecodificaveis, ComQorSemH264AListaFicaVaziaEOEstadoNaoNasce) {
  auto resposta = teste::em_processo_filho({{"QOR_SEM_H264", "1"}}, [] {
    teste::LinhasDeLog linhas;
    if (!codecs_decodificaveis().empty()) return std::string("a lista não ficou vazia");
    // The notice comes out during the call above, so the log capture has to exist before it.
    if (linhas.com("QOR_SEM_H264=1: o H.264 não será anunciado; esta sessão usa VP8 por software").size() != 1)
      return std::string("faltou o aviso do QOR_SEM_H264");
    auto estado = EstadoDoVideo::novo({});
    if (estado) return std::string("o estado nasceu sem codec");
    return estado.error().texto();
  });
  // `novo` puts "nenhum" where the host's codec would go, and `texto_dos_codecs` of the empty list
  // gives both "nenhum codec".
  EXPECT_EQ(resposta,
            "o host está transmitindo em nenhum, e este viewer decodifica nenhum codec. Use um host que produza nenhum "
            "codec");
}

TEST(CodecsDecodificaveis, SoUmValorExatamenteUmLigaOsInterruptores) {
  // Neither "true" nor a 1 followed by a space counts as on, so both defaults must survive.
  auto resposta = teste::em_processo_filho({{"QOR_SEM_H264", "true"}, {"QOR_MEDIR_SEM_DECODIFICAR", "1 "}}, [] {
    if (medir_sem_decodificar()) return std::string("mediu com \"1 \"");
    if (codecs_decodificaveis() != std::vector<CodecKind>{CodecKind::H264}) return std::string("perdeu o H.264");
    return std::string();
  });
  EXPECT_EQ(resposta, "");
}

TEST(CodecsDecodificaveis, NoModoDeMedicaoSoCronometraAsChegadasSemDecodificar) {
  auto resposta = teste::em_processo_filho({{"QOR_MEDIR_SEM_DECODIFICAR", "1"}}, [] {
    teste::LinhasDeLog linhas;
    if (!medir_sem_decodificar()) return std::string("o modo de medição não ligou");
    if (codecs_decodificaveis() != std::vector<CodecKind>{CodecKind::H264}) return std::string("a lista não é [H264]");
    if (linhas.com("anunciando H.264 SEM decodificar").size() != 1) return std::string("faltou o aviso da medição");
    auto agora = std::make_shared<std::chrono::steady_clock::time_point>();
    int decoders = 0;
    // Stopping after 3 frames and saving 5 pictures are both asked for; 600 frames still go
    // through and no file is written, as measurement returns before either matters.
    auto estado = EstadoDoVideo::novo(
        {3, {}, 5},
        [&](CodecKind, std::uint32_t, std::uint32_t) -> std::expected<std::unique_ptr<video::Decodificador>, ErroDoViewer> {
          ++decoders;
          return std::unexpected(erro_do_viewer::Outro{"não devia criar decoder"});
        },
        [agora] { return *agora; });
    if (!estado) return estado.error().texto();
    std::vector<std::uint8_t> unidade{0, 0, 0, 1, 0x65};
    for (int k = 1; k <= 600; ++k) {
      // 10 ms apart, with one gap of 150 ms in each block of 200.
      *agora += k % 200 == 50 ? 150ms : 10ms;
      if (estado->processar_quadro(unidade, k == 1, 0)) return fmt::format("pediu chave no quadro {}", k);
      // VP8 is not in the list, yet the change is accepted: without a decoder there is nothing to
      // replace.
      if (!estado->trocar_decoder(CodecKind::Vp8)) return std::string("trocou de decoder na medição");
      auto medicoes = linhas.com("MEDIÇÃO: intervalo entre quadros que CHEGAM (ms)");
      // Integer division gives the lines due so far: 0 at frame 199, 1 at 200, 2 at 400. A line
      // that is early, late or doubled fails at its own frame.
      if (medicoes.size() != static_cast<std::size_t>(k / 200)) return fmt::format("{} medições no quadro {}", medicoes.size(), k);
    }
    auto medicoes = linhas.com("MEDIÇÃO: intervalo entre quadros que CHEGAM (ms)");
    const std::vector<std::string> esperadas{"quadros=200 ", "quadros=400 ", "quadros=600 "};
    for (std::size_t k = 0; k < 3; ++k) {
      if (medicoes[k].find(esperadas[k]) == std::string::npos) return "linha sem " + esperadas[k] + ": " + medicoes[k];
      // The first block has 199 intervals, 198 of 10 ms and one of 150 ms, so the median is 10 and
      // one lies above 100 ms.
      if (medicoes[k].find("p50=\"10\"") == std::string::npos || medicoes[k].find("acima_de_100ms=1") == std::string::npos)
        return "valores errados: " + medicoes[k];
    }
    const auto& e = estado->estatisticas();
    if (decoders != 0 || e.recebidos != 0 || e.decodificados != 0 || e.salvos != 0)
      return fmt::format("decoders={} recebidos={} decodificados={} salvos={}", decoders, e.recebidos, e.decodificados,
                         e.salvos);
    return std::string();
  });
  EXPECT_EQ(resposta, "");
}

}  // namespace
}  // namespace qor::viewer

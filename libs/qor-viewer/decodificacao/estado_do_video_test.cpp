/*
 * Exercises the video state from the outside: keyframe requests, decoder replacement, pictures for
 * the tab, PPM files and the decoder self-test. Cases about real streams encode H.264 and use the
 * real decoder; the others plug in a scripted decoder, whose function gets the call's number, from
 * 0, and gives the pictures or the error for that frame. Time is moved by hand where the request
 * limit matters. Results are read from the statistics, the channel, the captured log lines and the
 * files on disk.
 */
#include "qor-viewer/decodificacao/estado_do_video.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qor-viewer/decodificacao/codecs.hpp"
#include "qor-viewer/ppm/conversao.hpp"
#include "qor-viewer/testes/video_de_teste.hpp"

namespace qor::viewer {
namespace {

using namespace std::chrono_literals;
using teste::DecodificadorRoteirizado;
using teste::LinhasDeLog;
using Instante = std::chrono::steady_clock::time_point;

// A clock the test moves by hand.
struct RelogioFalso {
  // Shared, so the closure inside the state and the copy in the test see the same instant; this is
  // also why `avancar` can be const.
  std::shared_ptr<Instante> agora = std::make_shared<Instante>(Instante{} + 1h);
  Relogio relogio() const {
    return [a = agora] { return *a; };
  }
  void avancar(std::chrono::steady_clock::duration d) const { *agora += d; }
};

// The real decoder, with every size it was asked for.
struct FabricaContada {
  std::shared_ptr<std::vector<video::Dimensoes>> pedidos = std::make_shared<std::vector<video::Dimensoes>>();
  FabricaDeDecoder fabrica() const {
    return [p = pedidos](proto::CodecKind c, std::uint32_t w, std::uint32_t h) {
      // Noted before the decoder is made, so a failed creation would be listed too.
      p->push_back({w, h});
      return criar_decoder(c, w, h);
    };
  }
};

// Ignores the codec and size asked for. Each decoder made gets its own copy of the script, but
// what the script captured by reference stays shared with the test.
FabricaDeDecoder roteiro(DecodificadorRoteirizado::Roteiro r) {
  return [r](proto::CodecKind, std::uint32_t, std::uint32_t)
             -> std::expected<std::unique_ptr<video::Decodificador>, ErroDoViewer> {
    return std::make_unique<DecodificadorRoteirizado>(r);
  };
}

// With n = 0 the result is an empty list, not an error: a frame that was accepted but gave no
// picture.
std::vector<video::QuadroDecodificado> imagens(std::size_t n) {
  return std::vector<video::QuadroDecodificado>(n, teste::quadro_liso(4, 2, 120, 128, 128));
}

TEST(EstadoDoVideo, UmFluxoQueComecaComDeltasEsperaOQuadroChaveEPedeUmaVezPorSegundo) {
  // Before the video state: it holds a channel of this loop, so it must go first.
  boost::asio::io_context io;
  LinhasDeLog linhas;
  RelogioFalso relogio;
  // Keyframes at 0 and 5. The test starts at frame 1, as a viewer that joins in the middle of a
  // stream would.
  auto fluxo = teste::codificar_h264(1280, 720, 10, {0, 5});
  ASSERT_EQ(fluxo.size(), 10u);
  auto estado = EstadoDoVideo::novo({}, {}, relogio.relogio());
  ASSERT_TRUE(estado) << estado.error().texto();
  auto [saida, tela] = criar_canal<ImagemParaTela>(io.get_executor());
  estado->definir_saida_de_imagens(saida);

  // Deltas 1 to 4, 400 ms apart: asked at 0 ms and 1200 ms only.
  std::vector<bool> pedidos;
  for (std::size_t k = 1; k <= 4; ++k) {
    pedidos.push_back(estado->processar_quadro(fluxo[k].dados, false, static_cast<std::uint32_t>(k)));
    relogio.avancar(400ms);
  }
  // The calls come at 0, 400, 800 and 1200 ms. The two refusals leave the mark at 0, so 1200 ms is
  // past the one-second limit.
  EXPECT_EQ(pedidos, (std::vector<bool>{true, false, false, true}));
  // One line for the whole wait, not one per delta.
  EXPECT_EQ(linhas.com("esperando o quadro-chave do host").size(), 1u);
  EXPECT_EQ(estado->estatisticas().decodificados, 0u);
  EXPECT_EQ(tela.na_fila(), 0u);

  // The keyframe, then its deltas: pictures flow and nothing is asked.
  for (std::size_t k = 5; k < 10; ++k)
    EXPECT_FALSE(estado->processar_quadro(fluxo[k].dados, fluxo[k].chave, static_cast<std::uint32_t>(k))) << k;
  const auto& e = estado->estatisticas();
  // The 4 deltas held back count as received; only the 5 frames from the keyframe on were decoded.
  EXPECT_EQ(e.recebidos, 9u);
  EXPECT_EQ(e.chaves, 1u);
  EXPECT_EQ(e.decodificados, 5u);
  EXPECT_EQ(e.com_erro, 0u);
  EXPECT_EQ(e.ultima_resolucao, (video::Dimensoes{1280, 720}));
  ASSERT_TRUE(e.ate_primeiro_quadro);
  // The first delta came before the clock was moved. The time is that of the first frame received,
  // not of the first picture, which came 1600 ms later.
  EXPECT_EQ(*e.ate_primeiro_quadro, 0ns);
  auto primeira = tela.tentar_receber();
  ASSERT_TRUE(primeira);
  EXPECT_EQ(primeira->largura, 1280u);
  EXPECT_EQ(primeira->altura, 720u);
  // Timestamp 5 is the keyframe's, so nothing from the held-back deltas reached the tab.
  EXPECT_EQ(primeira->carimbo, 5u);
  EXPECT_EQ(primeira->bytes, fluxo[5].dados.size());
  EXPECT_EQ(primeira->rgba.size(), std::size_t{1280} * 720 * 4);
  // Five pictures were sent and one has been taken out.
  EXPECT_EQ(tela.na_fila(), 4u);
  EXPECT_EQ(linhas.com("esperando o quadro-chave do host").size(), 1u);
  EXPECT_EQ(linhas.com("quadro RECEBIDO").size(), 9u);
}

TEST(EstadoDoVideo, RecriaODecoderNoTamanhoDoSpsSoQuandoEleMuda) {
  LinhasDeLog linhas;
  auto hd = teste::codificar_h264(1280, 720, 3, {0});
  auto full_hd = teste::codificar_h264(1920, 1080, 6, {0, 3});
  ASSERT_EQ(hd.size(), 3u);
  ASSERT_EQ(full_hd.size(), 6u);
  FabricaContada fabrica;
  auto estado = EstadoDoVideo::novo({}, fabrica.fabrica());
  ASSERT_TRUE(estado) << estado.error().texto();
  // The first decoder comes from `novo`, before any frame is seen, at the initial size.
  ASSERT_EQ(*fabrica.pedidos, (std::vector<video::Dimensoes>{{1280, 720}}));

  // Frame 0 is the one keyframe here. The two deltas do not look at the SPS at all.
  for (auto& q : hd) EXPECT_FALSE(estado->processar_quadro(q.dados, q.chave, 0));
  // No SPS size was stored yet: the first keyframe re-creates, even at 1280 × 720.
  EXPECT_EQ(*fabrica.pedidos, (std::vector<video::Dimensoes>{{1280, 720}, {1280, 720}}));
  for (auto& q : full_hd) EXPECT_FALSE(estado->processar_quadro(q.dados, q.chave, 0));
  // The 1080p keyframe once more; its second keyframe not at all.
  EXPECT_EQ(*fabrica.pedidos, (std::vector<video::Dimensoes>{{1280, 720}, {1280, 720}, {1920, 1080}}));
  // 3 + 6: no picture is lost when the decoder is replaced, because the keyframe that causes it is
  // decoded by the new one.
  EXPECT_EQ(estado->estatisticas().decodificados, 9u);
  EXPECT_EQ(estado->estatisticas().ultima_resolucao, (video::Dimensoes{1920, 1080}));
  EXPECT_EQ(linhas.com("decodificador recriado com a resolução LIDA DO SPS").size(), 2u);
}

TEST(EstadoDoVideo, UmaRecriacaoQueFalhaMantemODecoderAntigo) {
  LinhasDeLog linhas;
  auto fluxo = teste::codificar_h264(1280, 720, 3, {0});
  ASSERT_EQ(fluxo.size(), 3u);
  int chamadas = 0;
  FabricaDeDecoder fabrica = [&](proto::CodecKind c, std::uint32_t w, std::uint32_t h)
      -> std::expected<std::unique_ptr<video::Decodificador>, ErroDoViewer> {
    // The first call is the one in `novo` and must work; the next, for the SPS size, fails.
    if (++chamadas > 1) return std::unexpected(ErroDoViewer(video::ErroVideo::codec("sem memória")));
    return criar_decoder(c, w, h);
  };
  auto estado = EstadoDoVideo::novo({}, fabrica);
  ASSERT_TRUE(estado);
  // The failed rebuild does not stop the keyframe: the old decoder takes it and the deltas after
  // it, so nothing is asked.
  for (auto& q : fluxo) EXPECT_FALSE(estado->processar_quadro(q.dados, q.chave, 0));
  EXPECT_EQ(estado->estatisticas().decodificados, 3u);
  // One, since the stream has one keyframe. The size is not stored on failure, so a further
  // keyframe would try and warn again.
  EXPECT_EQ(linhas.com("não recriei o decodificador com a geometria do SPS").size(), 1u);
}

class SalvarQuadros : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    pasta_ = std::filesystem::temp_directory_path() / ("qor-video-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left; a missing path is not an
    // error. The folder is not created here, so writing the files has to create it.
    std::filesystem::remove_all(pasta_);
  }
  void TearDown() override { std::filesystem::remove_all(pasta_); }
  std::filesystem::path pasta_;
};

TEST_F(SalvarQuadros, TresGravaQuadro0000A0002IguaisAoCabecalhoMaisORgbENadaMais) {
  // Captured by reference in the script below, so it has to live as long as the state does.
  std::vector<video::QuadroDecodificado> decodificadas;
  // Pictures from the script, kept to compare the files with.
  auto fabrica = roteiro([&](std::uint64_t n) -> std::expected<std::vector<video::QuadroDecodificado>, video::ErroVideo> {
    // The five pictures get 40, 70, 100, 130 and 160 for n = 0 to 4: each differs from the others,
    // so a file holding the wrong picture fails the comparison.
    auto q = teste::quadro_liso(6, 4, static_cast<std::uint8_t>(40 + n * 30), 90, 200);
    decodificadas.push_back(q);
    return std::vector<video::QuadroDecodificado>{q};
  });
  auto estado = EstadoDoVideo::novo({std::nullopt, pasta_ / "saida", 3}, fabrica);
  ASSERT_TRUE(estado);
  std::vector<std::uint8_t> unidade{0, 0, 0, 1, 0x65, 1};
  // Two frames more than the limit of 3, to show that saving stops while decoding goes on.
  for (int k = 0; k < 5; ++k) estado->processar_quadro(unidade, k == 0, 0);
  EXPECT_EQ(estado->estatisticas().salvos, 3u);
  ASSERT_EQ(decodificadas.size(), 5u);
  std::vector<std::string> nomes;
  for (auto& e : std::filesystem::directory_iterator(pasta_ / "saida")) nomes.push_back(e.path().filename());
  // The order of a directory iterator is unspecified; sorted, `nomes[k]` belongs to
  // `decodificadas[k]`.
  std::ranges::sort(nomes);
  EXPECT_EQ(nomes, (std::vector<std::string>{"quadro-0000.ppm", "quadro-0001.ppm", "quadro-0002.ppm"}));
  for (std::size_t k = 0; k < 3; ++k) {
    std::ifstream f(pasta_ / "saida" / nomes[k], std::ios::binary);
    // Stream-buffer iterators copy each byte as it is, while formatted reading would skip
    // whitespace bytes in the pixels.
    std::string conteudo{std::istreambuf_iterator<char>(f), {}};
    auto rgb = quadro_para_rgb(decodificadas[k]);
    ASSERT_TRUE(rgb);
    // Comparing the whole content also rules out trailing bytes: the header, then 6 × 4 × 3 = 72
    // bytes of RGB.
    EXPECT_EQ(conteudo, "P6\n6 4\n255\n" + std::string(rgb->begin(), rgb->end())) << nomes[k];
  }
}

TEST_F(SalvarQuadros, UmaPastaQueNaoPodeSerCriadaAvisaETentaOMesmoNomeNaProxima) {
  LinhasDeLog linhas;
  // The temporary stream closes at the end of the statement, so the file is there before the first
  // write is tried. A folder cannot be made below a file, so each write fails.
  std::ofstream(pasta_.string()) << "x";  // a file where the folder should go
  auto estado = EstadoDoVideo::novo({std::nullopt, pasta_ / "saida", 2}, roteiro([](std::uint64_t) {
    return std::expected<std::vector<video::QuadroDecodificado>, video::ErroVideo>(imagens(1));
  }));
  ASSERT_TRUE(estado);
  std::vector<std::uint8_t> unidade{0, 0, 0, 1, 0x65};
  for (int k = 0; k < 2; ++k) estado->processar_quadro(unidade, true, 0);
  EXPECT_EQ(estado->estatisticas().salvos, 0u);
  auto avisos = linhas.com("não consegui gravar o quadro");
  // One warning per picture: a failure does not turn saving off for the pictures after it.
  ASSERT_EQ(avisos.size(), 2u);
  // The second try still uses number 0000, as the number moves on only after a file is written.
  EXPECT_NE(avisos[1].find("quadro-0000.ppm"), std::string::npos) << avisos[1];
  std::filesystem::remove(pasta_);
}

TEST(EstadoDoVideo, UmQuadroComDuasImagensDaDuasAoTelaSoAPrimeiraComOsBytes) {
  boost::asio::io_context io;
  auto estado = EstadoDoVideo::novo({}, roteiro([](std::uint64_t) {
    return std::expected<std::vector<video::QuadroDecodificado>, video::ErroVideo>(imagens(2));
  }));
  ASSERT_TRUE(estado);
  auto [saida, tela] = criar_canal<ImagemParaTela>(io.get_executor());
  estado->definir_saida_de_imagens(saida);
  // 77 bytes, a size that cannot be confused with the 0 expected on the second picture.
  std::vector<std::uint8_t> unidade(77, 1);
  EXPECT_FALSE(estado->processar_quadro(unidade, true, 9000));
  auto a = tela.tentar_receber();
  auto b = tela.tentar_receber();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->bytes, 77u);
  EXPECT_EQ(b->bytes, 0u);
  // Unlike the byte count, the timestamp goes to both pictures of the frame.
  EXPECT_EQ(b->carimbo, 9000u);
  EXPECT_EQ(estado->estatisticas().decodificados, 2u);
}

TEST(EstadoDoVideo, ColunaCheiaOuFechadaDescartaAImagemEODecodeSegue) {
  boost::asio::io_context io;
  auto estado = EstadoDoVideo::novo({}, roteiro([](std::uint64_t) {
    return std::expected<std::vector<video::QuadroDecodificado>, video::ErroVideo>(imagens(1));
  }));
  ASSERT_TRUE(estado);
  auto [saida, tela] = criar_canal<ImagemParaTela>(io.get_executor(), LimiteDeCanal{1});
  estado->definir_saida_de_imagens(saida);
  std::vector<std::uint8_t> unidade(10, 1);
  // Room for one picture and nobody reading: k = 0 stays in the queue, 1 and 2 are dropped. No
  // frame asks for a keyframe, because the decoder itself lost nothing.
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(estado->processar_quadro(unidade, true, k));
  EXPECT_EQ(tela.na_fila(), 1u);
  // The picture still there is the oldest, so a full channel drops the new one and does not
  // replace the queued one.
  EXPECT_EQ(tela.tentar_receber()->carimbo, 0u);
  tela.fechar();
  EXPECT_FALSE(estado->processar_quadro(unidade, true, 3));
  // Three with the channel full and one after it closed: the count is of pictures decoded, not
  // delivered.
  EXPECT_EQ(estado->estatisticas().decodificados, 4u);
}

TEST(EstadoDoVideo, UmQuadroRecusadoPedeChaveNaHoraSemOLimite) {
  LinhasDeLog linhas;
  auto estado = EstadoDoVideo::novo(
      {}, roteiro([](std::uint64_t n) -> std::expected<std::vector<video::QuadroDecodificado>, video::ErroVideo> {
        // The first frame gives a picture, so the decoder is no longer waiting and the deltas
        // after it are really handed to it.
        if (n == 0) return imagens(1);
        return std::unexpected(video::ErroVideo::codec("referência perdida"));
      }));
  ASSERT_TRUE(estado);
  std::vector<std::uint8_t> unidade(10, 1);
  EXPECT_FALSE(estado->processar_quadro(unidade, true, 0));
  // Same instant, twice: a rejected frame is never throttled.
  EXPECT_TRUE(estado->processar_quadro(unidade, false, 1));
  EXPECT_TRUE(estado->processar_quadro(unidade, false, 2));
  // Both deltas reached the decoder. Had the first rejection put the state back to waiting, the
  // second would have been held back and this would be 1.
  EXPECT_EQ(estado->estatisticas().com_erro, 2u);
  EXPECT_EQ(linhas.com("quadro descartado pelo decoder").size(), 2u);
}

TEST(EstadoDoVideo, AProvaDoDecoderRodaUmaVezQuandoHaPoucasImagensAos300Quadros) {
  // `uma_imagem_a_cada` = 10 gives a picture on calls 0, 10, 20 and so on; 1 gives one on each
  // call.
  struct Caso {
    const char* nome;
    std::uint64_t uma_imagem_a_cada;
    std::size_t quadros;
    bool prova_aos_300;
    bool prova_no_fim;
  };
  // One picture every 10 frames: 30 by the 300th frame, under 60.
  const std::vector<Caso> casos{{"poucas imagens", 10, 320, false, true}, {"uma por quadro", 1, 620, false, false}};
  for (const auto& c : casos) {
    LinhasDeLog linhas;
    auto estado = EstadoDoVideo::novo(
        {}, roteiro([&](std::uint64_t n) -> std::expected<std::vector<video::QuadroDecodificado>, video::ErroVideo> {
          return imagens(n % c.uma_imagem_a_cada == 0 ? 1 : 0);
        }));
    ASSERT_TRUE(estado) << c.nome;
    std::vector<std::uint8_t> unidade{0, 0, 0, 1, 0x41, 0x9a, 0x10};
    for (std::size_t k = 0; k < c.quadros; ++k) {
      estado->processar_quadro(unidade, k == 0, 0);
      // Still false after frame 300 in both cases: the check runs before the frame is counted, so
      // it saw 299. Frame 301 sees 300 frames and 30 pictures, and 300 > 5 × 30 starts the
      // self-test.
      if (k + 1 == 300) {
        EXPECT_EQ(estado->prova_feita(), c.prova_aos_300) << c.nome;
      }
    }
    // With one picture per frame the ratio is never reached, even at 620 frames, well past the
    // threshold.
    EXPECT_EQ(estado->prova_feita(), c.prova_no_fim) << c.nome;
    auto provas = linhas.com("PROVA DO DECODER");
    if (c.prova_no_fim) {
      EXPECT_FALSE(provas.empty()) << c.nome;
      // Once: the lines of one run all came before the next frames.
      auto depois = provas.size();
      for (int k = 0; k < 50; ++k) estado->processar_quadro(unidade, false, 0);
      EXPECT_EQ(linhas.com("PROVA DO DECODER").size(), depois) << c.nome;
    } else {
      EXPECT_TRUE(provas.empty()) << c.nome;
    }
    // The cap on these lines, not the frames sent: those were 370 in the first case, with the 50
    // extra, and 620 in the second.
    EXPECT_EQ(linhas.com("quadro RECEBIDO").size(), 300u) << c.nome;
  }
}

// QOR_PROVAR_DECODER is read once per process: a child of its own.
TEST(EstadoDoVideo, ComQorProvarDecoderAProvaRodaAos150QuadrosGuardadosMesmoComImagens) {
  auto resposta = teste::em_processo_filho({{"QOR_PROVAR_DECODER", "qualquer"}}, [] {
    auto estado = EstadoDoVideo::novo({}, roteiro([](std::uint64_t) {
      // A picture for each frame, so without the switch the self-test would not run.
      return std::expected<std::vector<video::QuadroDecodificado>, video::ErroVideo>(imagens(1));
    }));
    if (!estado) return estado.error().texto();
    std::vector<std::uint8_t> unidade{0, 0, 0, 1, 0x41, 0x9a};
    for (int k = 1; k <= 150; ++k) {
      estado->processar_quadro(unidade, k == 1, 0);
      // False up to frame 149 and true at 150, where the last frame to keep has just been stored;
      // the wait for 300 delivered frames does not apply here.
      if (estado->prova_feita() != (k == 150)) return fmt::format("prova_feita={} no quadro {}", estado->prova_feita(), k);
    }
    return std::string();
  });
  EXPECT_EQ(resposta, "");
}

}  // namespace
}  // namespace qor::viewer

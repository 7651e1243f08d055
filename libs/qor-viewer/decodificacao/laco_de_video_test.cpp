/*
 * Drives the video loop with real encoded H.264 and checks how it ends, what it counted and what
 * it sent to the control queue. Three tests queue their frames up front and run the loop alone on
 * a local io_context through one helper. The last one feeds it from a loopback QUIC connection
 * instead, with the test coroutine and the loop taking turns on the same executor. In both
 * arrangements a small wrapper coroutine stores the loop's result in an optional, and an optional
 * still empty afterwards means the loop did not finish.
 */
#include "qor-viewer/decodificacao/laco_de_video.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "qor-base/testes/exigir.hpp"
#include "qor-transport/midia/midia_quic_conexao_quic.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"
#include "qor-transport/midia/midia_quic_recepcao.hpp"
#include "qor-transport/testes/par_quic_loopback.hpp"
#include "qor-viewer/testes/video_de_teste.hpp"

namespace qor::viewer {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using transport::BytesCompartilhados;
using transport::QuadroRecebido;

// Builds a frame as the transport would deliver it. The h264 flag is independent of the bytes, so
// a test can label H.264 data as VP8.
QuadroRecebido recebido(const video::QuadroCodificado& q, std::uint32_t carimbo, bool h264 = true,
                        bool apos_lacuna = false) {
  return QuadroRecebido{BytesCompartilhados(q.dados), carimbo, h264, q.chave, apos_lacuna};
}

// The loop's result has no empty value, which co_spawn's completion needs.
asio::awaitable<void> guardar_fim(asio::awaitable<FimDoVideo> laco, std::optional<FimDoVideo>& fim) {
  auto f = co_await std::move(laco);
  // Filled only when the loop returns normally; if it throws, the optional stays empty and the
  // exception reaches the spawn handler.
  fim.emplace(std::move(f));
}

// What a loop that ran on a runtime the test does not own leaves behind: its
// state holds channels of that runtime, so it must not outlive it.
struct ResumoDoFim {
  bool ok = false;
  EstatisticasDeVideo estatisticas;
};
// Reduces the result to plain values while the runtime is still alive; the loop's state dies with
// this coroutine's frame.
asio::awaitable<void> resumir_fim(asio::awaitable<FimDoVideo> laco, std::optional<ResumoDoFim>& resumo) {
  auto f = co_await std::move(laco);
  EXPECT_TRUE(f.resultado) << f.resultado.error().texto();
  resumo.emplace(ResumoDoFim{f.resultado.has_value(), f.estado.estatisticas()});
}

// Runs the loop to its end on a fresh runtime; fails the test if it hangs.
std::optional<FimDoVideo> rodar_laco(asio::io_context& io, Receptor<QuadroRecebido> quadros, EstadoDoVideo estado,
                                     std::optional<Remetente<control::Controle>> controle) {
  std::optional<FimDoVideo> fim;
  // The reference to fim stays valid because this function does not return before run_for does. An
  // exception from the loop is rethrown by the handler, leaves run_for and fails the test instead
  // of being lost.
  asio::co_spawn(io, guardar_fim(laco_de_video(std::move(quadros), std::move(estado), std::move(controle)), fim),
                 [](std::exception_ptr e) {
                   if (e) std::rethrow_exception(e);
                 });
  // Returns early once the context has no work left; 60 s is only the upper bound for a stuck
  // loop.
  io.run_for(60s);
  EXPECT_TRUE(fim) << "o laço de vídeo não terminou";
  return fim;
}

// Empties the queue without waiting and counts the messages, checking that each is a keyframe
// request. The messages are consumed, so a second call would not count them again.
std::size_t pedidos_de_chave(Receptor<control::Controle>& controle) {
  std::size_t n = 0;
  while (auto m = controle.tentar_receber()) {
    EXPECT_TRUE(std::holds_alternative<control::Controle::PedirKeyframe>(m->v));
    ++n;
  }
  return n;
}

// Four H.264 frames, one marked VP8, then another H.264 frame. The sender stays open, so it must
// be the VP8 frame that ends the loop.
TEST(LacoDeVideo, UmQuadroEmVp8EncerraComOErroQueNomeiaOCodec) {
  asio::io_context io;
  auto fluxo = teste::codificar_h264(1280, 720, 4, {0});
  ASSERT_EQ(fluxo.size(), 4u);
  auto [entrada, quadros] = criar_canal<QuadroRecebido>(io.get_executor());
  for (std::uint32_t k = 0; k < 4; ++k) entrada.tentar_enviar(recebido(fluxo[k], k));
  // The bytes are still H.264; the false flag alone makes the loop ask for a VP8 decoder, which
  // fails before the data is looked at.
  entrada.tentar_enviar(recebido(fluxo[1], 4, false));
  entrada.tentar_enviar(recebido(fluxo[2], 5));
  auto estado = EstadoDoVideo::novo({});
  ASSERT_TRUE(estado);
  auto fim = rodar_laco(io, std::move(quadros), std::move(*estado), std::nullopt);
  ASSERT_TRUE(fim);
  ASSERT_FALSE(fim->resultado);
  EXPECT_TRUE(fim->resultado.error().eh<erro_do_viewer::CodecNaoDecodificavel>());
  EXPECT_EQ(fim->resultado.error().texto(),
            "o host está transmitindo em video/VP8, e este viewer decodifica video/H264. Use um host que produza "
            "video/H264");
  // Four, not six: the VP8 frame is refused before it is counted, and the frame queued behind it
  // is not taken from the channel.
  EXPECT_EQ(fim->estado.estatisticas().recebidos, 4u);
  EXPECT_EQ(fim->estado.estatisticas().decodificados, 4u);
}

// Three frames wait in the channel, but the limit of 1 must end the loop after the first, with its
// picture already delivered.
TEST(LacoDeVideo, PararAposUmDecodificaEMostraOPrimeiroEEncerraComSucesso) {
  asio::io_context io;
  auto fluxo = teste::codificar_h264(1280, 720, 3, {0});
  ASSERT_EQ(fluxo.size(), 3u);
  auto [entrada, quadros] = criar_canal<QuadroRecebido>(io.get_executor());
  for (std::uint32_t k = 0; k < 3; ++k) entrada.tentar_enviar(recebido(fluxo[k], 100 + k));
  auto estado = EstadoDoVideo::novo({1, {}, 0});
  ASSERT_TRUE(estado);
  auto [saida, tela] = criar_canal<ImagemParaTela>(io.get_executor());
  // Must be set before the state is moved into the loop, which owns it from then on.
  estado->definir_saida_de_imagens(saida);
  auto fim = rodar_laco(io, std::move(quadros), std::move(*estado), std::nullopt);
  ASSERT_TRUE(fim);
  EXPECT_TRUE(fim->resultado);
  EXPECT_EQ(fim->estado.estatisticas().recebidos, 1u);
  auto imagem = tela.tentar_receber();
  ASSERT_TRUE(imagem);
  // Timestamps are 100 + k, so 100 identifies the frame with k = 0.
  EXPECT_EQ(imagem->carimbo, 100u);
  EXPECT_EQ(tela.na_fila(), 0u);
}

// Runs the same five frames with the control queue open and closed. The video counts must match in
// both cases; only the requests and the log line differ.
TEST(LacoDeVideo, PedeChavesPelaFilaDeControleEUmaFilaFechadaSoParaOsPedidos) {
  auto fluxo = teste::codificar_h264(1280, 720, 6, {0, 3});
  ASSERT_EQ(fluxo.size(), 6u);
  struct Caso {
    const char* nome;
    bool fechar_controle;
  };
  for (const Caso c : {Caso{"fila aberta", false}, Caso{"fila fechada", true}}) {
    asio::io_context io;
    auto [entrada, quadros] = criar_canal<QuadroRecebido>(io.get_executor());
    // Two deltas before any keyframe (one request: the same instant), the
    // keyframe and its delta, then a frame after a gap in the stream.
    entrada.tentar_enviar(recebido(fluxo[1], 1));
    entrada.tentar_enviar(recebido(fluxo[2], 2));
    entrada.tentar_enviar(recebido(fluxo[3], 3));
    entrada.tentar_enviar(recebido(fluxo[4], 4));
    // The last argument marks the gap. The loop turns it into a request by itself, so the frozen
    // clock does not hold it back.
    entrada.tentar_enviar(recebido(fluxo[5], 5, true, true));
    // Dropping the only sender closes the channel, yet the five queued frames are still delivered
    // before the loop sees the end.
    entrada = Remetente<QuadroRecebido>();  // the track ends
    auto agora = std::chrono::steady_clock::now();
    // A clock that stands still puts both early deltas at the same instant, so the number of
    // requests does not depend on how fast the test runs.
    auto estado = EstadoDoVideo::novo({}, {}, [agora] { return agora; });
    ASSERT_TRUE(estado);
    auto [controle, pedidos] = criar_canal<control::Controle>(io.get_executor());
    // Closed before the loop starts, so its very first request already finds the queue closed.
    if (c.fechar_controle) pedidos.fechar();
    teste::LinhasDeLog linhas;
    auto fim = rodar_laco(io, std::move(quadros), std::move(*estado), controle);
    ASSERT_TRUE(fim) << c.nome;
    EXPECT_TRUE(fim->resultado) << c.nome;
    EXPECT_EQ(fim->estado.estatisticas().recebidos, 5u) << c.nome;
    // Frames 3, 4 and 5 are decoded; 1 and 2 came before any keyframe and are received without
    // being decoded.
    EXPECT_EQ(fim->estado.estatisticas().decodificados, 3u) << c.nome;
    EXPECT_EQ(linhas.com("track de vídeo encerrada").size(), 1u) << c.nome;
    if (c.fechar_controle) {
      // Frame 5 would ask again, so a single line shows that the loop gave up after the first
      // refusal.
      EXPECT_EQ(linhas.com("canal de controle fechou; parando de pedir keyframe").size(), 1u) << c.nome;
    } else {
      // One request for the two early deltas and one for the gap before frame 5.
      EXPECT_EQ(pedidos_de_chave(pedidos), 2u) << c.nome;
    }
  }
}

// Real H.264 from the host's QUIC sender to the viewer's reception and its
// video task, over loopback.
TEST(LacoDeVideo, QuadrosReaisPeloQuicNoLoopbackChegamDecodificados) {
  constexpr std::uint64_t kQuadros = 30;
  auto fluxo = teste::codificar_h264(1280, 720, kQuadros, {0});
  ASSERT_EQ(fluxo.size(), kQuadros);
  std::optional<ResumoDoFim> fim;
  std::size_t imagens = 0;
  transport::testes::rodar([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto par = co_await transport::testes::conectar_par(ex);
    QOR_CO_EXIGIR(par.do_viewer && par.do_host);
    auto envio = transport::EnvioDeVideoQuic::criar(transport::conexao_de_midia(*par.do_host, ex), true, nullptr);
    QOR_CO_EXIGIR(envio);
    auto recepcao = transport::abrir_recepcao_quic(transport::conexao_de_midia(*par.do_viewer, ex), 64, 8);
    // The limit equals the number of frames sent, so the loop ends by itself after the thirtieth
    // while the connection is still open.
    auto estado = EstadoDoVideo::novo({kQuadros, {}, 0});
    QOR_CO_EXIGIR(estado);
    auto [saida, tela] = criar_canal<ImagemParaTela>(ex);
    estado->definir_saida_de_imagens(saida);
    auto [controle, pedidos] = criar_canal<control::Controle>(ex);
    asio::co_spawn(ex, resumir_fim(laco_de_video(std::move(recepcao.video), std::move(*estado), controle), fim),
                   [](std::exception_ptr e) {
                     if (e) std::rethrow_exception(e);
                   });
    // One frame at a time, the next once its picture is out: a burst would
    // overflow the datagram queue, which is the sender's to pace.
    for (std::uint32_t k = 0; k < kQuadros; ++k) {
      BytesCompartilhados dados(fluxo[k].dados);
      // Timestamps follow 30 frames per second and start at 1 ns: k = 0 gives 1, k = 1 gives
      // 33333334. The ull factor makes the product 64 bits wide, since 29 times 1000000000 does
      // not fit in 32.
      auto enviado = co_await (*envio)->enviar_quadro(std::move(dados), fluxo[k].chave,
                                                      std::chrono::nanoseconds(k * 1'000'000'000ull / 30 + 1));
      QOR_CO_EXIGIR(enviado);
      auto imagem = co_await tela.receber_ate(std::chrono::steady_clock::now() + 30s);
      QOR_CO_EXIGIR(imagem);
      EXPECT_EQ(imagem->largura, 1280u);
      ++imagens;
    }
    // The loop ends at its limit, right after the last picture.
    auto prazo = std::chrono::steady_clock::now() + 30s;
    while (!fim && std::chrono::steady_clock::now() < prazo) co_await asio::post(ex, asio::use_awaitable);
    QOR_CO_EXIGIR(fim);
    // No request at all: the stream starts with a keyframe and arrived without a gap.
    EXPECT_EQ(pedidos.na_fila(), 0u);
    par.do_viewer->fechar(0, "fim");
  });
  EXPECT_EQ(imagens, kQuadros);
  ASSERT_TRUE(fim);
  EXPECT_TRUE(fim->ok);
  EXPECT_EQ(fim->estatisticas.decodificados, kQuadros);
  EXPECT_EQ(fim->estatisticas.com_erro, 0u);
}

}  // namespace
}  // namespace qor::viewer

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"
#include "qor-base/testes/esperar.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"
#include "qor-transport/midia/midia_quic_formato.hpp"
#include "qor-transport/midia/midia_quic_recepcao.hpp"
#include "qor-transport/testes/midia_quic_conexao_falsa.hpp"

namespace qor::transport {
namespace {

using qor::testes::esperar_que;

namespace asio = boost::asio;
using namespace std::chrono_literals;
using teste::ConexaoFalsa;

struct Linhas : qor::testes::CapturaDeLog {
  Linhas() : CapturaDeLog("qor_transport=debug") {}
};

asio::awaitable<void> esperar(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

// Frame i: its bytes depend on i, and its stamp is i ticks.
std::vector<std::uint8_t> conteudo(std::uint32_t i, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::mt19937 g(i);
  for (auto& b : v) b = static_cast<std::uint8_t>(g());
  return v;
}
// Not a coroutine: g++ 12 destroys a temporary argument of a coroutine twice
// when the call sits inside the co_await expression, so the frame passes
// through a plain function's parameter first.
asio::awaitable<std::expected<void, ErroDeTransporte>> enviar(EnvioDeVideo& v, BytesCompartilhados q, bool chave,
                                                              std::chrono::nanoseconds t) {
  return v.enviar_quadro(std::move(q), chave, t);
}

std::chrono::nanoseconds tempo_do_quadro(std::uint32_t i) { return std::chrono::nanoseconds(i * 1000000000ull / 90000 + 1); }

struct Sessao {
  asio::io_context proprio;
  asio::io_context& io;
  std::shared_ptr<ConexaoFalsa> host, viewer;
  std::shared_ptr<EnvioDeVideoQuic> video;
  std::shared_ptr<EnvioDeAudioQuic> audio;
  std::optional<midia_quic::RecepcaoQuic> recepcao;
  std::vector<QuadroRecebido> recebidos;
  std::uint64_t pedidos = 0;

  explicit Sessao(std::size_t n = 8, std::size_t m = 8) : Sessao(proprio, n, m) {}
  explicit Sessao(asio::io_context& contexto, std::size_t n = 8, std::size_t m = 8) : io(contexto) {
    std::tie(host, viewer) = ConexaoFalsa::par(io.get_executor());
    video = *EnvioDeVideoQuic::criar(host, true, nullptr);
    audio = *EnvioDeAudioQuic::criar(host);
    recepcao = abrir_recepcao_quic(viewer, n, m);
  }
  // The viewer's side: frames to `recebidos`, resend requests back to the
  // host's sender as the control channel would carry them.
  void ler_video_e_pedidos() {
    asio::co_spawn(
        io,
        [this]() -> asio::awaitable<void> {
          while (auto q = co_await recepcao->video.receber()) recebidos.push_back(std::move(*q));
        },
        asio::detached);
    asio::co_spawn(
        io,
        [this]() -> asio::awaitable<void> {
          while (auto p = co_await recepcao->reenvios.receber()) {
            ++pedidos;
            video->reenviar(p->frame_id, p->fragmentos);
          }
        },
        asio::detached);
  }
};

void conferir_em_ordem_e_inteiros(const std::vector<QuadroRecebido>& recebidos, std::size_t tamanho,
                                  std::size_t* lacunas) {
  std::optional<std::uint32_t> anterior;
  *lacunas = 0;
  for (const auto& q : recebidos) {
    if (anterior) {
      ASSERT_GT(q.carimbo, *anterior);
    }
    bool houve_perda = anterior ? q.carimbo != *anterior + 1 : q.carimbo != 0;
    // A first frame that is a delta is marked too: nothing came before it.
    if (q.apos_lacuna && (anterior || q.chave)) {
      EXPECT_TRUE(houve_perda) << q.carimbo;
    }
    *lacunas += houve_perda;
    EXPECT_TRUE(std::ranges::equal(q.dados.span(), conteudo(q.carimbo, tamanho))) << q.carimbo;
    anterior = q.carimbo;
  }
}

TEST(RecepcaoQuic, com_perda_aleatoria_os_quadros_chegam_inteiros_e_em_ordem) {
  struct Caso {
    double perda;
    unsigned semente;
    std::size_t minimo;
    bool com_pedidos;  // this seed loses two fragments of some frame
  };
  constexpr std::uint32_t kQuadros = 100;
  constexpr std::size_t kTamanho = 5000;  // 5 fragments and parity
  const Caso casos[] = {{0.0, 1, kQuadros, false}, {0.01, 2, 99, false}, {0.05, 3, 97, true}};
  // The three sessions run side by side on one io_context, at 120 frames a
  // second: a frame missing for good holds the next ones 50 ms at most.
  asio::io_context io;
  std::vector<std::unique_ptr<Sessao>> sessoes;
  std::vector<std::mt19937> geradores;
  for (const auto& c : casos) {
    sessoes.push_back(std::make_unique<Sessao>(io));
    geradores.emplace_back(c.semente);
  }
  for (std::size_t k = 0; k < sessoes.size(); ++k) {
    auto& s = *sessoes[k];
    s.host->perder = [&g = geradores[k], d = std::bernoulli_distribution(casos[k].perda)](
                         const BytesCompartilhados&) mutable { return d(g); };
    s.ler_video_e_pedidos();
    asio::co_spawn(
        io,
        [&s]() -> asio::awaitable<void> {
          for (std::uint32_t i = 0; i < kQuadros; ++i) {
            auto r = co_await enviar(*s.video, BytesCompartilhados(conteudo(i, kTamanho)), i == 0, tempo_do_quadro(i));
            EXPECT_TRUE(r);
            co_await esperar(8ms);
          }
          // Until the last frame is in, resends included (a frame may also
          // be lost for good: the checks below say whether within bounds).
          auto ultimo = co_await esperar_que(
              [&s] { return !s.recebidos.empty() && s.recebidos.back().carimbo == kQuadros - 1; }, 10s);
          (void)ultimo;
          s.host->fechar();
        },
        asio::detached);
  }
  io.run();
  for (std::size_t k = 0; k < sessoes.size(); ++k) {
    auto& s = *sessoes[k];
    SCOPED_TRACE(casos[k].perda);
    std::size_t lacunas = 0;
    conferir_em_ordem_e_inteiros(s.recebidos, kTamanho, &lacunas);
    EXPECT_GE(s.recebidos.size(), casos[k].minimo);
    EXPECT_LE(lacunas, kQuadros - s.recebidos.size());
    if (casos[k].com_pedidos) {
      EXPECT_GT(s.pedidos, 0u);
      EXPECT_GT(s.video->fragmentos_reenviados(), 0u);
    } else {
      EXPECT_EQ(s.pedidos, 0u);
    }
  }
}

TEST(RecepcaoQuic, perda_unica_e_reconstruida_sem_pedido) {
  Sessao s;
  // Drop fragment 1 of every frame: parity rebuilds each one.
  s.host->perder = [](const BytesCompartilhados& d) { return ler_cabecalho(d)->indice == 1; };
  s.ler_video_e_pedidos();
  asio::co_spawn(
      s.io,
      [&]() -> asio::awaitable<void> {
        for (std::uint32_t i = 0; i < 20; ++i) {
          co_await enviar(*s.video, BytesCompartilhados(conteudo(i, 4000)), i == 0, tempo_do_quadro(i));
          co_await esperar(1ms);
        }
        auto todos = co_await esperar_que([&] { return s.recebidos.size() >= 20; });
        EXPECT_TRUE(todos);
        s.host->fechar();
      },
      asio::detached);
  s.io.run();
  ASSERT_EQ(s.recebidos.size(), 20u);
  std::size_t lacunas;
  conferir_em_ordem_e_inteiros(s.recebidos, 4000, &lacunas);
  EXPECT_EQ(s.pedidos, 0u);
}

// Nothing shows that a request did not happen, so a session with requests
// on runs beside it, fed the same losses: once that one has asked for every
// broken frame twice, this one would have asked too.
TEST(RecepcaoQuic, sem_nack_nenhum_pedido_e_o_aviso) {
  Linhas linhas;
  asio::io_context io;
  auto perder = [](const BytesCompartilhados& d) { return ler_cabecalho(d)->indice <= 1; };
  Sessao com_pedidos(io);
  com_pedidos.host->perder = perder;
  com_pedidos.ler_video_e_pedidos();
  // Each receiver reads the switch as it starts.
  io.poll();
  setenv("QOR_SEM_NACK", "1", 1);
  Sessao sem_pedidos(io);
  sem_pedidos.host->perder = perder;
  sem_pedidos.ler_video_e_pedidos();
  io.poll();
  unsetenv("QOR_SEM_NACK");
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (std::uint32_t i = 0; i < 5; ++i) {
          co_await enviar(*com_pedidos.video, BytesCompartilhados(conteudo(i, 4000)), false, tempo_do_quadro(i));
          co_await enviar(*sem_pedidos.video, BytesCompartilhados(conteudo(i, 4000)), false, tempo_do_quadro(i));
        }
        auto pediu = co_await esperar_que([&] { return com_pedidos.pedidos >= 10; });
        EXPECT_TRUE(pediu) << "a sessão com pedidos não pediu duas vezes cada quadro";
        com_pedidos.host->fechar();
        sem_pedidos.host->fechar();
      },
      asio::detached);
  io.run();
  EXPECT_EQ(sem_pedidos.pedidos, 0u);
  EXPECT_TRUE(sem_pedidos.recebidos.empty());
  EXPECT_EQ(linhas.com("QOR_SEM_NACK=1: sem pedido de reenvio; a perda cai direto no keyframe"), 1u);
}

TEST(RecepcaoQuic, audio_lento_nao_segura_o_video) {
  Sessao s(8, 1);
  s.ler_video_e_pedidos();
  asio::co_spawn(
      s.io,
      [&]() -> asio::awaitable<void> {
        for (std::uint32_t i = 0; i < 30; ++i) {
          EXPECT_TRUE(s.audio->enviar_audio(BytesCompartilhados(std::vector<std::uint8_t>(100, 1)), 20ms * i));
          co_await enviar(*s.video, BytesCompartilhados(conteudo(i, 3000)), i == 0, tempo_do_quadro(i));
          co_await esperar(1ms);
        }
        auto todos = co_await esperar_que([&] { return s.recebidos.size() >= 30; });
        EXPECT_TRUE(todos);
        s.host->fechar();
      },
      asio::detached);
  s.io.run();
  EXPECT_EQ(s.recebidos.size(), 30u);
  // Nobody read the audio: the one slot holds the first frame.
  auto a = s.recepcao->audio.tentar_receber();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->carimbo, 0u);
}

TEST(RecepcaoQuic, audio_vai_para_o_canal_de_audio_qualquer_que_seja_a_quantidade) {
  Sessao s;
  std::vector<std::uint8_t> d;
  escrever_cabecalho({4, 960, 3, 0, FLAG_AUDIO, 2}, d);
  d.push_back(9);
  d.push_back(8);
  ASSERT_TRUE(s.host->enviar_datagrama(BytesCompartilhados(std::move(d))));
  std::optional<AudioRecebido> a;
  asio::co_spawn(
      s.io,
      [&]() -> asio::awaitable<void> {
        a = co_await s.recepcao->audio.receber();
        s.host->fechar();
      },
      asio::detached);
  s.io.run();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->carimbo, 960u);
  EXPECT_EQ(a->dados.size(), 2u);
}

TEST(RecepcaoQuic, chaves_por_stream_e_a_grande_demais_e_perdida_com_aviso) {
  Linhas linhas;
  Sessao s;
  s.ler_video_e_pedidos();
  const std::size_t limite = kLimiteDoQuadroPorStream - kTamanhoDoCabecalho;
  asio::co_spawn(
      s.io,
      [&]() -> asio::awaitable<void> {
        auto cabe = co_await enviar(*s.video, BytesCompartilhados(conteudo(0, limite)), true, tempo_do_quadro(0));
        EXPECT_TRUE(cabe);
        auto demais = co_await enviar(*s.video, BytesCompartilhados(conteudo(1, limite + 1)), true, tempo_do_quadro(1));
        EXPECT_TRUE(demais);
        // Both streams were read: one frame in, one warning.
        auto lidos = co_await esperar_que(
            [&] { return !s.recebidos.empty() && linhas.com("keyframe por stream perdido") > 0; });
        EXPECT_TRUE(lidos);
        s.host->fechar();
      },
      asio::detached);
  s.io.run();
  ASSERT_EQ(s.recebidos.size(), 1u);
  EXPECT_TRUE(s.recebidos[0].chave);
  EXPECT_TRUE(s.recebidos[0].h264);
  EXPECT_EQ(s.recebidos[0].dados.size(), limite);
  EXPECT_EQ(linhas.com("keyframe por stream perdido"), 1u);
}

TEST(RecepcaoQuic, o_fim_da_conexao_fecha_os_canais) {
  Sessao s;
  bool video_fechou = false, audio_fechou = false;
  asio::co_spawn(
      s.io,
      [&]() -> asio::awaitable<void> {
        video_fechou = !co_await s.recepcao->video.receber();
        audio_fechou = !co_await s.recepcao->audio.receber();
      },
      asio::detached);
  s.host->fechar();
  s.io.run();
  EXPECT_TRUE(video_fechou);
  EXPECT_TRUE(audio_fechou);
}

}  // namespace
}  // namespace qor::transport

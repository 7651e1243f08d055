// Media between two real QUIC endpoints over loopback, through a proxy that
// loses datagrams.
#include <gtest/gtest.h>

#include <functional>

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
#include "qor-base/testes/exigir.hpp"
#include "qor-transport/midia/midia_quic_conexao_quic.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"
#include "qor-transport/midia/midia_quic_recepcao.hpp"
#include "qor-transport/quic/socket_udp.hpp"
#include "qor-transport/testes/midia_quic_proxy_com_perda.hpp"

namespace qor::transport {
namespace {

using qor::testes::esperar_que;

namespace asio = boost::asio;
using namespace std::chrono_literals;

asio::awaitable<void> esperar(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

std::vector<std::uint8_t> conteudo(std::uint32_t i, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::mt19937 g(i);
  for (auto& b : v) b = static_cast<std::uint8_t>(g());
  return v;
}
// Frame i is stamped i ticks of 90 kHz.
std::chrono::nanoseconds tempo(std::uint32_t i) { return std::chrono::nanoseconds(i * 1000000000ull / 90000 + 1); }
bool eh_chave(std::uint32_t i) { return i % 60 == 0; }
std::size_t tamanho(std::uint32_t i) { return eh_chave(i) ? 30000 : 6000 + i % 7 * 500; }

// Not a coroutine, so the frame is a plain parameter before it reaches one
// (g++ 12 destroys a coroutine's temporary argument twice inside co_await).
asio::awaitable<std::expected<void, ErroDeTransporte>> enviar(EnvioDeVideo& v, std::uint32_t i) {
  return v.enviar_quadro(BytesCompartilhados(conteudo(i, tamanho(i))), eh_chave(i), tempo(i));
}

struct Resultado {
  std::vector<QuadroRecebido> quadros;
  std::uint64_t pedidos = 0;
  std::uint64_t reenviados = 0;
  std::uint64_t perdidos_no_caminho = 0;
  bool conectou = false;
};

constexpr std::uint32_t kQuadros = 150;

asio::awaitable<void> sessao(double perda, std::uint32_t semente, Resultado& r) {
  auto ex = co_await asio::this_coro::executor;
  auto socket_do_host = criar_socket_udp(ex);
  auto socket_do_viewer = criar_socket_udp(ex);
  QOR_CO_EXIGIR(socket_do_host && socket_do_viewer);
  auto srv = endpoint_servidor_no_socket(std::move(*socket_do_host));
  auto cli = endpoint_cliente_no_socket(std::move(*socket_do_viewer));
  QOR_CO_EXIGIR(srv && cli);
  // Both ways: the viewer's acknowledgements are lost as well.
  teste::ProxyComPerda proxy(ex, *srv->endpoint->endereco_local(), perda, semente,
                             teste::ProxyComPerda::Sentido::Ambos);
  auto viewer = co_await cli->endpoint->conectar(proxy.endereco());
  QOR_CO_EXIGIR(viewer);
  auto host = co_await srv->endpoint->aceitar();
  QOR_CO_EXIGIR(host);
  r.conectou = true;
  proxy.ligar_perda();

  auto lado_host = conexao_de_midia(*host, ex);
  auto video = *EnvioDeVideoQuic::criar(lado_host, true, nullptr);
  auto recepcao = abrir_recepcao_quic(conexao_de_midia(*viewer, ex), 8, 8);
  bool leitura_acabou = false;
  asio::co_spawn(
      ex,
      [&]() -> asio::awaitable<void> {
        while (auto q = co_await recepcao.video.receber()) r.quadros.push_back(std::move(*q));
        leitura_acabou = true;
      },
      asio::detached);
  // The viewer's resend requests reach the host as the control channel would
  // carry them.
  asio::co_spawn(
      ex,
      [&]() -> asio::awaitable<void> {
        while (auto p = co_await recepcao.reenvios.receber()) {
          ++r.pedidos;
          video->reenviar(p->frame_id, p->fragmentos);
        }
      },
      asio::detached);

  // The next frame once this one is in, resends included (or once it is
  // given up: a frame may be lost for good, and the checks below say whether
  // that stayed within bounds). Frames sent on regardless would wait behind
  // a slow resend on a loaded machine, and the reordering's 50 ms would drop
  // them as late: a loss of the machine's speed, not of the path.
  for (std::uint32_t i = 0; i < kQuadros; ++i) {
    auto e = co_await enviar(*video, i);
    EXPECT_TRUE(e) << (e ? "" : e.error().texto());
    auto chegou = co_await esperar_que([&] { return !r.quadros.empty() && r.quadros.back().carimbo >= i; }, 5s);
    (void)chegou;
  }
  r.reenviados = video->fragmentos_reenviados();
  r.perdidos_no_caminho = proxy.perdidos();
  viewer->fechar(0, "fim");
  auto leu_tudo = co_await esperar_que([&] { return leitura_acabou; });
  EXPECT_TRUE(leu_tudo);
  proxy.parar();
}

TEST(MidiaQuicNoLoopback, com_perda_no_caminho_os_quadros_chegam_inteiros_e_em_ordem) {
  struct Caso {
    double perda;
    std::uint32_t semente;
    std::size_t minimo;
    bool com_pedidos;  // at this rate some frame surely loses two fragments
  };
  const Caso casos[] = {{0.01, 11, kQuadros * 99 / 100, false}, {0.05, 12, kQuadros * 97 / 100, true}};
  asio::io_context io;
  std::vector<Resultado> resultados(std::size(casos));
  for (std::size_t k = 0; k < std::size(casos); ++k)
    asio::co_spawn(io, sessao(casos[k].perda, casos[k].semente, resultados[k]), [](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
    });
  io.run_for(20s);
  for (std::size_t k = 0; k < std::size(casos); ++k) {
    SCOPED_TRACE(casos[k].perda);
    const auto& r = resultados[k];
    ASSERT_TRUE(r.conectou);
    EXPECT_GT(r.perdidos_no_caminho, 0u);
    EXPECT_GE(r.quadros.size(), casos[k].minimo);
    if (casos[k].com_pedidos) {
      EXPECT_GT(r.pedidos, 0u);
      EXPECT_GT(r.reenviados, 0u);
    }
    std::optional<std::uint32_t> anterior;
    for (const auto& q : r.quadros) {
      // The picture goes back only for a late keyframe that repairs a broken
      // reference (a slow machine makes one arrive behind the deltas).
      if (anterior && !(q.chave && q.carimbo < *anterior)) {
        ASSERT_GT(q.carimbo, *anterior);
      }
      const bool lacuna = anterior ? q.carimbo != *anterior + 1 : q.carimbo != 0;
      if (q.apos_lacuna) {
        EXPECT_TRUE(lacuna) << q.carimbo;
      }
      EXPECT_EQ(q.chave, eh_chave(q.carimbo));
      EXPECT_TRUE(std::ranges::equal(q.dados.span(), conteudo(q.carimbo, tamanho(q.carimbo)))) << q.carimbo;
      anterior = q.carimbo;
    }
  }
}

TEST(MidiaQuicNoLoopback, chave_acima_de_4MiB_e_perdida_com_aviso_e_a_seguinte_chega) {
  qor::testes::CapturaDeLog captura("warn");
  asio::io_context io;
  std::vector<QuadroRecebido> recebidos;
  bool grande_terminou = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto ex = co_await asio::this_coro::executor;
        auto srv = endpoint_servidor_no_socket(std::move(*criar_socket_udp(ex)));
        auto cli = endpoint_cliente_no_socket(std::move(*criar_socket_udp(ex)));
        auto alvo = EnderecoSocket::de_texto("127.0.0.1:" + std::to_string(srv->endpoint->endereco_local()->porta()));
        auto viewer = co_await cli->endpoint->conectar(*alvo);
        auto host = co_await srv->endpoint->aceitar();
        QOR_CO_EXIGIR(viewer && host);
        auto video = *EnvioDeVideoQuic::criar(conexao_de_midia(*host, ex), false, nullptr);
        auto recepcao = abrir_recepcao_quic(conexao_de_midia(*viewer, ex), 8, 8);
        const std::size_t demais = kLimiteDoQuadroPorStream - kTamanhoDoCabecalho + 1;
        // The host's write of the refused frame ends either way; the session
        // goes on.
        auto grande = [&, video]() -> asio::awaitable<void> {
          auto envio = video->enviar_quadro(BytesCompartilhados(std::vector<std::uint8_t>(demais, 1)), true, 0ns);
          (void)co_await std::move(envio);
          grande_terminou = true;
        };
        asio::co_spawn(ex, grande(), asio::detached);
        auto envio = video->enviar_quadro(BytesCompartilhados(std::vector<std::uint8_t>(1000, 2)), true, 1s);
        EXPECT_TRUE(co_await std::move(envio));
        recebidos.push_back(*co_await recepcao.video.receber());
        while (!grande_terminou) co_await esperar(5ms);
        viewer->fechar(0, "fim");
        for (;;) {
          auto q = co_await recepcao.video.receber();
          if (!q) break;
        }
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  io.run_for(20s);
  auto avisos = captura.linhas();
  ASSERT_EQ(recebidos.size(), 1u);
  EXPECT_EQ(recebidos[0].dados.size(), 1000u);
  EXPECT_TRUE(grande_terminou);
  EXPECT_EQ(std::ranges::count_if(avisos, [](auto& l) { return l.find("keyframe por stream perdido") != l.npos; }), 1);
}

}  // namespace
}  // namespace qor::transport

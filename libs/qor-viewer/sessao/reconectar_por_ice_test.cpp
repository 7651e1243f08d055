#include "qor-viewer/sessao/reconectar_por_ice.hpp"

#include <gtest/gtest.h>

#include "qor-base/testes/exigir.hpp"
#include "qor-viewer/testes/laco.hpp"
#include "qor-viewer/testes/log_em_canal.hpp"

namespace qor::viewer {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using transport::EstadoDaConexao;
using Duracao = std::chrono::steady_clock::duration;

// The clock and the set-up of the procedure, recorded: every pause and every
// set-up it asked for, answered from a script.
struct Falsos {
  std::vector<Duracao> pausas;
  std::vector<Duracao> esperas_dos_pedidos;
  std::vector<ErroDoViewer> falhas_do_estabelecimento;  // one per call, the last repeated
  std::size_t estabelecimentos = 0;

  AjustesDaReconexao ajustes() {
    AjustesDaReconexao a;
    a.dormir = [this](Duracao d) -> net::awaitable<void> {
      pausas.push_back(d);
      co_return;
    };
    a.estabelecer = [this](const PedidoDeConexao& p, const std::optional<Retomada>&,
                           const AjustesDaConexao&) -> net::awaitable<std::expected<ConexaoEstabelecida, ErroDoViewer>> {
      esperas_dos_pedidos.push_back(p.espera);
      auto i = std::min(estabelecimentos++, falhas_do_estabelecimento.size() - 1);
      co_return std::unexpected(falhas_do_estabelecimento[i]);
    };
    return a;
  }
};

const std::vector<Duracao> kCincoPausas{1s, 2s, 4s, 8s, 16s};

std::vector<EventoDaSessao> drenar(Receptor<EventoDaSessao>& rx) {
  std::vector<EventoDaSessao> v;
  while (auto e = rx.tentar_receber()) v.push_back(std::move(*e));
  return v;
}

TEST(ReconexaoPorIce, QuicFalhaAposCincoPausasComOsTextosDoFim) {
  teste::Laco laco;
  teste::LogEmCanal log(laco.executor(), "warn,qor_viewer=debug");
  Falsos f;
  f.falhas_do_estabelecimento = {erro_do_viewer::SinalizacaoCaiu{}};
  laco.executar([&]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    auto vigia = criar_vigia(ex, EstadoDaConexao::Closed);
    auto canal = criar_canal<EventoDaSessao>(ex);
    std::optional<RemetenteDeEventos> eventos(std::move(canal.first));
    TransporteDaSessao quic{std::shared_ptr<transport::SessaoQuic>{}};
    PedidoDeConexao pedido;
    std::optional<Retomada> retomada(Retomada{proto::SessionId{7}, proto::TextoSecreto("t")});
    auto ajustes = f.ajustes();
    auto r = co_await reconectar_por_ice(quic, vigia.second, eventos, pedido, retomada, ajustes);
    EXPECT_TRUE(std::holds_alternative<reconexao::Desistiu>(r));
    auto vistos = drenar(canal.second);
    // Per attempt a status line and ConexaoAtiva false; then the last status line.
    QOR_CO_EXIGIR(vistos.size() == 11u);
    for (int i = 0; i < 5; ++i) {
      const auto* s = std::get_if<evento_da_sessao::Situacao>(&vistos[2 * i]);
      const auto* a = std::get_if<evento_da_sessao::ConexaoAtiva>(&vistos[2 * i + 1]);
      EXPECT_TRUE(s && s->texto == "conexão perdida; reconectando… (" + std::to_string(i + 1) + "/5)") << i;
      EXPECT_TRUE(a && !a->ativa) << i;
    }
    const auto* ultimo = std::get_if<evento_da_sessao::Situacao>(&vistos.back());
    EXPECT_TRUE(ultimo && ultimo->texto == "reconexão falhou; encerrando a sessão");
  });
  EXPECT_EQ(f.pausas, kCincoPausas);
  EXPECT_EQ(f.estabelecimentos, 0u);
  EXPECT_EQ(log.com("QUIC não tem ICE restart; queda é terminal"), 5u);
  EXPECT_EQ(log.com("esgotei as tentativas de reconexão; encerrando a sessão"), 1u);
}

TEST(ReconexaoPorIce, WebRtcSegueOEstadoEOMotivoDaFalha) {
  const ErroDoViewer senha_errada(transport::ErroDeTransporte(transport::erro::SenhaIncorreta{}));
  const ErroDoViewer sessao_desconhecida(
      transport::ErroDeTransporte(transport::erro::ErroDoServidor{"unknown_session", "sessão 7"}));
  const ErroDoViewer sem_resposta(erro_do_viewer::SemResposta{10s});
  struct Caso {
    const char* nome;
    EstadoDaConexao estado;
    bool com_retomada;
    std::vector<ErroDoViewer> falhas;
    std::size_t pausas;
    std::size_t estabelecimentos;
    bool voltou;
    const char* linha;
  } casos[] = {
      {"voltou sozinha", EstadoDaConexao::Connected, true, {sem_resposta}, 1, 0, true, "reconectado por ICE restart"},
      {"fechada", EstadoDaConexao::Closed, true, {sem_resposta}, 1, 0, false,
       "conexão fechou durante a reconexão; desisto"},
      {"senha errada", EstadoDaConexao::Failed, true, {senha_errada}, 1, 1, false, "senha incorreta"},
      {"sessão desconhecida", EstadoDaConexao::Disconnected, true, {sem_resposta, sessao_desconhecida}, 2, 2, false,
       "esta sessão não existe mais"},
      {"sem token", EstadoDaConexao::Failed, false, {sem_resposta}, 1, 0, false, "sem token de retomada"},
      {"nunca volta", EstadoDaConexao::Failed, true, {sem_resposta}, 5, 5, false,
       "esgotei as tentativas de reconexão; encerrando a sessão"},
  };
  teste::Laco laco;
  for (const auto& c : casos) {
    teste::LogEmCanal log(laco.executor(), "warn,qor_viewer=debug");
    Falsos f;
    f.falhas_do_estabelecimento = c.falhas;
    laco.executar([&]() -> net::awaitable<void> {
      auto ex = co_await net::this_coro::executor;
      auto vigia = criar_vigia(ex, c.estado);
      auto canal = criar_canal<EventoDaSessao>(ex);
      std::optional<RemetenteDeEventos> eventos(std::move(canal.first));
      // Only a rebuilt connection would touch the peer itself.
      TransporteDaSessao webrtc{std::shared_ptr<transport::PeerWebRtc>{}};
      PedidoDeConexao pedido;
      std::optional<Retomada> retomada;
      if (c.com_retomada) retomada.emplace(Retomada{proto::SessionId{7}, proto::TextoSecreto("t")});
      auto ajustes = f.ajustes();
      auto r = co_await reconectar_por_ice(webrtc, vigia.second, eventos, pedido, retomada, ajustes);
      EXPECT_EQ(std::holds_alternative<reconexao::Voltou>(r), c.voltou) << c.nome;
      EXPECT_EQ(std::holds_alternative<reconexao::Desistiu>(r), !c.voltou) << c.nome;
      auto vistos = drenar(canal.second);
      QOR_CO_EXIGIR(!vistos.empty());
      if (c.voltou) {
        QOR_CO_EXIGIR(vistos.size() == 4u);
        const auto* s = std::get_if<evento_da_sessao::Situacao>(&vistos[2]);
        const auto* a = std::get_if<evento_da_sessao::ConexaoAtiva>(&vistos[3]);
        EXPECT_TRUE(s && s->texto == "reconectado");
        EXPECT_TRUE(a && a->ativa);
      }
    });
    std::vector<Duracao> esperadas(kCincoPausas.begin(), kCincoPausas.begin() + static_cast<long>(c.pausas));
    EXPECT_EQ(f.pausas, esperadas) << c.nome;
    EXPECT_EQ(f.estabelecimentos, c.estabelecimentos) << c.nome;
    for (auto e : f.esperas_dos_pedidos) EXPECT_EQ(e, Duracao(10s)) << c.nome;
    EXPECT_GE(log.com(c.linha), 1u) << c.nome;
  }
}

TEST(ReconexaoPorIce, SemRemetenteDeEventosFazOMesmoSemEventos) {
  teste::Laco laco;
  Falsos f;
  f.falhas_do_estabelecimento = {erro_do_viewer::SemResposta{10s}};
  laco.executar([&]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    auto vigia = criar_vigia(ex, EstadoDaConexao::Failed);
    std::optional<RemetenteDeEventos> nenhum;
    TransporteDaSessao webrtc{std::shared_ptr<transport::PeerWebRtc>{}};
    PedidoDeConexao pedido;
    std::optional<Retomada> retomada(Retomada{proto::SessionId{7}, proto::TextoSecreto("t")});
    auto ajustes = f.ajustes();
    auto r = co_await reconectar_por_ice(webrtc, vigia.second, nenhum, pedido, retomada, ajustes);
    EXPECT_TRUE(std::holds_alternative<reconexao::Desistiu>(r));
  });
  EXPECT_EQ(f.pausas, kCincoPausas);
}

}  // namespace
}  // namespace qor::viewer

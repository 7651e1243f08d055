// qorbridge-servidor under a flood of connection requests aimed at one peer,
// from 500 loopback addresses at once, while that peer and a viewer keep a
// session going through the server: the target stays registered, never sees
// more requests than may wait for it, and relays on; every other request is
// refused with the busy answer, and the server's log stays a few lines per
// address.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "qor-base/testes/exigir.hpp"
#include "qor-proto/erros_do_servidor.hpp"
#include "qor-signal/testes/enxurrada.hpp"
#include "qor-signal/testes/processo_do_servidor.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::signal {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using transport::EventoDeSinalizacao;
namespace evento = transport::evento;

constexpr std::size_t kAtacantes = 500;
constexpr std::size_t kPedidosPorAtacante = 4;
constexpr std::size_t kPendentesPorAlvo = 8;  // the registry's default

struct PastaDoLog {
  std::filesystem::path caminho;
  PastaDoLog() {
    std::string modelo = (std::filesystem::temp_directory_path() / "qor-enxurrada-XXXXXX").string();
    if (::mkdtemp(modelo.data())) caminho = modelo;
  }
  ~PastaDoLog() {
    std::error_code ec;
    if (!caminho.empty()) std::filesystem::remove_all(caminho, ec);
  }
};

// What the target saw while the flood ran.
struct VistoPeloAlvo {
  std::size_t pedidos_da_enxurrada = 0;
  std::size_t ecos = 0;
  bool caiu = false;
};

// The target: accepts the viewer's request, echoes its relay payloads, and
// leaves every other request unanswered, so each one waits for it.
net::awaitable<void> ser_o_alvo(transport::Sinalizacao host, transport::ReceptorDeSinalizacao eventos,
                                proto::PeerId viewer, VistoPeloAlvo& visto) {
  for (;;) {
    auto e = co_await eventos.receber();
    if (!e || std::holds_alternative<evento::Disconnected>(*e)) {
      visto.caiu = true;
      co_return;
    }
    if (auto* p = std::get_if<evento::ConnectionRequest>(&*e)) {
      if (p->from == viewer)
        EXPECT_TRUE(host.responder(p->session, true));
      else
        ++visto.pedidos_da_enxurrada;
    } else if (auto* r = std::get_if<evento::Relay>(&*e)) {
      EXPECT_TRUE(host.enviar_relay(r->session, r->payload));
      ++visto.ecos;
    }
  }
}

// The next event of one kind within the deadline; the others pass by.
template <class T>
std::optional<T> de_tipo(std::optional<EventoDeSinalizacao>& e) {
  if (!e) return std::nullopt;
  if (auto* t = std::get_if<T>(&*e)) return *t;
  return std::nullopt;
}

net::awaitable<std::optional<evento::ConnectionResponse>> esperar_resposta(transport::ReceptorDeSinalizacao& rx) {
  const auto prazo = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    auto e = co_await rx.receber_ate(prazo);
    if (!e) co_return std::nullopt;
    if (auto r = de_tipo<evento::ConnectionResponse>(e)) co_return r;
  }
}

// One relay round: the viewer's payload and the target's echo of it.
net::awaitable<bool> uma_volta(const transport::Sinalizacao& viewer, transport::ReceptorDeSinalizacao& rx,
                               proto::SessionId sessao, std::uint32_t volta) {
  const proto::RelayPayload payload{proto::RelayPayload::PunchNow{volta}};
  if (!viewer.enviar_relay(sessao, payload)) co_return false;
  const auto prazo = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    auto e = co_await rx.receber_ate(prazo);
    if (!e) co_return false;
    auto r = de_tipo<evento::Relay>(e);
    if (!r) continue;
    auto* p = std::get_if<proto::RelayPayload::PunchNow>(&r->payload.v);
    if (p && p->round == volta) co_return true;
  }
}

TEST(EnxurradaDePedidos, OAlvoSegueRegistradoEOParLegitimoSegueTrocando) {
  PastaDoLog pasta;
  ASSERT_FALSE(pasta.caminho.empty());
  testes::OpcoesDoProcesso o;
  o.log = pasta.caminho / "servidor.log";
  testes::ProcessoDoServidor servidor(o);
  ASSERT_TRUE(servidor.linha.starts_with("escutando ws://127.0.0.1:")) << servidor.linha;
  const auto porta = static_cast<std::uint16_t>(std::stoi(servidor.campo("escutando ws://127.0.0.1:")));
  const auto url = servidor.campo("escutando ");

  VistoPeloAlvo visto;
  std::optional<testes::ResultadoDaEnxurrada> enxurrada;
  std::size_t voltas_durante = 0;
  bool depois = false;
  net::io_context ctx;
  net::co_spawn(
      ctx,
      [&]() -> net::awaitable<void> {
        transport::OpcoesDeSinalizacao opcoes;
        // Pings often, each answered within the deadline or the client leaves.
        opcoes.periodo_do_ping = 200ms;
        opcoes.prazo_do_pong = 15s;
        auto h = co_await transport::abrir_sinalizacao(std::nullopt, url, std::nullopt, std::nullopt, opcoes);
        QOR_CO_EXIGIR(h);
        auto v = co_await transport::abrir_sinalizacao(std::nullopt, url, std::nullopt, std::nullopt, opcoes);
        QOR_CO_EXIGIR(v);
        transport::Sinalizacao viewer = v->first;
        const proto::PeerId alvo = h->first.assigned_id;
        net::co_spawn(ctx, ser_o_alvo(h->first, std::move(h->second), viewer.assigned_id, visto), net::detached);
        QOR_CO_EXIGIR(viewer.pedir_conexao(alvo, {}));
        auto resposta = co_await esperar_resposta(v->second);
        QOR_CO_EXIGIR(resposta && resposta->accepted);

        testes::Enxurrada e;
        e.porta = porta;
        e.alvo = alvo;
        e.atacantes = kAtacantes;
        e.mensagens_por_atacante = kPedidosPorAtacante;
        net::co_spawn(
            ctx,
            [&, e]() -> net::awaitable<void> {
              auto r = co_await testes::inundar(e);
              enxurrada = std::move(r);
            },
            net::detached);
        std::uint32_t volta = 0;
        while (!enxurrada) {
          auto ok = co_await uma_volta(viewer, v->second, resposta->session, ++volta);
          QOR_CO_EXIGIR(ok);
          ++voltas_durante;
        }
        auto ok = co_await uma_volta(viewer, v->second, resposta->session, ++volta);
        QOR_CO_EXIGIR(ok);
        depois = true;
        EXPECT_FALSE(visto.caiu);
        ctx.stop();
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  ctx.run_for(120s);
  ASSERT_TRUE(depois) << "o par não terminou suas voltas";
  ASSERT_TRUE(enxurrada);

  // Every attacker was served to its pong; only the requests that may wait
  // reached the target, and the others got the busy answer.
  EXPECT_EQ(enxurrada->prontos, kAtacantes);
  EXPECT_EQ(enxurrada->falhas, 0u);
  EXPECT_EQ(enxurrada->outras_respostas, 0u);
  EXPECT_LE(visto.pedidos_da_enxurrada, kPendentesPorAlvo);
  const auto ocupado = proto::erro_de_alvo_ocupado().detail;
  ASSERT_EQ(enxurrada->erros.size(), 1u);
  EXPECT_EQ(enxurrada->erros.begin()->first, ocupado);
  EXPECT_EQ(enxurrada->erros.begin()->second + visto.pedidos_da_enxurrada, kAtacantes * kPedidosPorAtacante);
  EXPECT_GE(visto.ecos, voltas_durante + 1);

  // A few lines per address at most: the refusals' warnings are thinned.
  servidor.parar();
  std::ifstream log(o.log);
  std::size_t linhas = 0, recusas = 0;
  for (std::string l; std::getline(log, l);) {
    ++linhas;
    recusas += l.find("pedidos de conexão pendentes demais para o alvo") != std::string::npos;
  }
  EXPECT_LE(recusas, 3 * kAtacantes);
  EXPECT_LE(linhas, recusas + 100) << "linhas além das recusas";
}

}  // namespace
}  // namespace qor::signal

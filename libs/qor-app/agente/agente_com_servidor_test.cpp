// The agent's refusals through a real signalling server, seen by a real
// client as the viewer: each one reaches it as a refused request.
#include <chrono>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "qor-base/testes/exigir.hpp"
#include "qor-app/agente/laco_de_sessoes.hpp"
#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/auxiliares.hpp"
#include "qor-app/testes/captura_de_log.hpp"
#include "qor-app/testes/processo_do_programa.hpp"
#include "qor-app/testes/relogio_parado.hpp"
#include "qor-app/testes/sessao_roteirizada.hpp"
#include "qor-signal/testes/processo_do_servidor.hpp"

namespace qor::app {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

proto::SegredoPake segredo() {
  std::array<std::uint8_t, 32> b{};
  b.fill(5);
  return proto::SegredoPake(std::span<const std::uint8_t, 32>(b));
}

// The viewer's answer to its next request, skipping every other event.
asio::awaitable<std::optional<bool>> resposta(transport::ReceptorDeSinalizacao& eventos) {
  auto prazo = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    auto e = co_await eventos.receber_ate(prazo);
    if (!e) co_return std::nullopt;
    if (auto* r = std::get_if<transport::evento::ConnectionResponse>(&*e)) co_return r->accepted;
  }
}

TEST(AgenteComServidor, CadaRecusaChegaAoViewer) {
  testes::AmbienteTemporario amb;
  testes::CapturaDeLog log;
  signal::testes::ProcessoDoServidor servidor;
  const auto url = testes::url_do_servidor(servidor.linha);
  ASSERT_FALSE(url.empty()) << servidor.linha;

  asio::io_context io;
  testes::Roteiro roteiro(io.get_executor());
  testes::RelogioParado relogio;
  MeiosDoAgente meios;
  meios.hospedagem = {io.get_executor(), roteiro.iniciar(),
                      [] { return proto::GeometriaDaTela{1280, 720, 0, 0, "tela"}; }, {}};
  meios.relogio = &relogio;
  EstadoDoAgente estado(std::make_shared<CredencialDoHost>(
                            CredencialCarregada{segredo(), proto::OrigemDaCredencial::Senha}),
                        std::make_shared<AjustesCompartilhados>(AjustesDoHost{}),
                        std::make_shared<host::TrilhaCompartilhada>(session::TrilhaAuditoria::em_memoria(10)));
  const auto agente = testes::id(555666777);
  const auto viewer = testes::id(111222333);
  bool terminou = false;

  auto corpo = [&]() -> asio::awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    auto do_agente = co_await transport::abrir_sinalizacao(agente, url, std::nullopt, std::nullopt);
    EXPECT_TRUE(do_agente) << (do_agente ? "" : do_agente.error().texto());
    QOR_CO_EXIGIR(do_agente);
    asio::co_spawn(ex, laco_de_sessoes_do_agente(meios, estado, do_agente->first, std::move(do_agente->second)),
                   asio::detached);
    auto do_viewer = co_await transport::abrir_sinalizacao(viewer, url, std::nullopt, std::nullopt);
    EXPECT_TRUE(do_viewer);
    QOR_CO_EXIGIR(do_viewer);
    auto& v = do_viewer->first;

    struct Caso {
      const char* nome;
      std::function<void()> preparar;
      std::string linha;
    };
    auto fim = criar_canal<testes::Desfecho>(ex);  // no structured bindings in a coroutine (g++ 12)
    const std::vector<Caso> casos = {
        {"ocupado",
         [&] {
           auto [relay_tx, relay_rx] = criar_canal<proto::RelayPayload>(ex);
           estado.sessao = SessaoHospedada{std::move(relay_tx),
                                           TarefaDaSessao::iniciar(ex, testes::corpo_roteirizado(std::move(fim.second))),
                                           999, std::nullopt, std::nullopt};
         },
         "WARN qorbridge::agente: pedido recusado: já existe uma sessão ativa nesta máquina"},
        {"favoritos",
         [&] {
           estado.sessao.reset();
           definir_so_favoritos(true);
           estado.ajustes->substituir(ajustes_do_agente());
         },
         "WARN qorbridge::agente: pedido recusado: fora da lista de favoritos from=111222333"},
        {"organizacao",
         [&] {
           estado.ajustes->substituir(AjustesDoHost{});
           estado.credencial->substituir(CredencialCarregada{segredo(), proto::OrigemDaCredencial::Organizacao});
         },
         "WARN qorbridge::agente: pedido recusado: o servidor não confirmou a organização, e esta máquina usa a "
         "credencial corporativa from=111222333"},
        {"bloqueado",
         [&] {
           estado.credencial->substituir(CredencialCarregada{segredo(), proto::OrigemDaCredencial::Senha});
           AjustesDoHost a;
           a.bloqueados = {viewer};
           estado.ajustes->substituir(a);
         },
         "WARN qorbridge::agente: pedido recusado from=111222333 motivo=\"peer bloqueado nesta máquina\""},
        {"trancado",
         [&] {
           estado.ajustes->substituir(AjustesDoHost{});
           for (int i = 0; i < 5; ++i) estado.bloqueio.registrar_falha("127.0.0.1", relogio.instante);
           relogio.instante += 17300ms;
         },
         "WARN qorbridge::agente: origem trancada; recusando o pedido origem=\"127.0.0.1\" restante_s=12"},
    };
    for (const auto& c : casos) {
      SCOPED_TRACE(c.nome);
      c.preparar();
      EXPECT_TRUE(v.pedir_conexao(agente, {proto::CodecKind::H264}));
      auto aceita = co_await resposta(do_viewer->second);
      EXPECT_EQ(aceita, std::optional(false));
      EXPECT_EQ(log.contar(c.linha), 1u);
    }
    EXPECT_TRUE(roteiro.iniciadas.empty());

    // Nothing else in the way: accepted.
    relogio.instante += 13s;
    EXPECT_TRUE(v.pedir_conexao(agente, {proto::CodecKind::H264}));
    auto aceita = co_await resposta(do_viewer->second);
    EXPECT_EQ(aceita, std::optional(true));
    EXPECT_EQ(roteiro.iniciadas.size(), 1u);
    EXPECT_EQ(log.contar("INFO qorbridge::agente: sessão aceita pelo agente from=111222333"), 1u);
    do_agente->first.encerrar();
    v.encerrar();
    estado.sessao.reset();
    terminou = true;
  };
  asio::co_spawn(io, corpo(), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  auto prazo = std::chrono::steady_clock::now() + 60s;
  while (!terminou && std::chrono::steady_clock::now() < prazo) io.run_one_for(100ms);
  EXPECT_TRUE(terminou);
}

}  // namespace
}  // namespace qor::app

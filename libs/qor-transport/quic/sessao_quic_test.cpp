#include "qor-transport/quic/sessao_quic.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qor-base/log.hpp"
#include "qor-transport/testes/par_quic_loopback.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(SessaoQuic, encerrar_e_visto_pelo_host_com_codigo_0_e_fim_e_cada_lado_deixa_uma_linha) {
  std::mutex m;
  std::vector<std::string> linhas;
  log::instalar_em_funcao(*log::Filtro::ler("warn"), [&](std::string_view l) {
    std::lock_guard g(m);
    if (l.find("qor_transport::sessao_quic") != std::string_view::npos) linhas.emplace_back(l);
  });
  auto contar = [&] {
    std::lock_guard g(m);
    return linhas.size();
  };
  testes::rodar([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto par = co_await testes::conectar_par(ex);
    vigiar_fechamento_quic(*par.do_host, "host", std::nullopt);
    auto sessao = SessaoQuic::nova(std::move(par.viewer.endpoint), *par.do_viewer);
    auto estado = sessao.estado();
    EXPECT_EQ(estado.valor(), EstadoDaConexao::Connected);
    EXPECT_GE(sessao.rtt(), 0ns);
    sessao.encerrar();
    sessao.encerrar();
    auto mudou = co_await estado.mudou();
    EXPECT_TRUE(mudou);
    EXPECT_EQ(estado.valor(), EstadoDaConexao::Closed);
    auto motivo = co_await par.do_host->fechamento();
    EXPECT_TRUE(motivo);
    if (motivo) {
      EXPECT_EQ(motivo->tipo, MotivoDoFechamento::Tipo::FechadaPeloPar);
      EXPECT_EQ(motivo->codigo, 0u);
      EXPECT_EQ(motivo->razao, "fim");
    }
    // The host's watcher logs on its own task; give it its turn.
    for (int i = 0; i < 100 && contar() < 2; ++i) {
      asio::steady_timer t(ex, 1ms);
      co_await t.async_wait(asio::use_awaitable);
    }
  });
  log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {});
  ASSERT_EQ(linhas.size(), 2u);
  auto do_lado = [&](std::string_view lado) {
    for (auto& l : linhas)
      if (l.find(fmt::format("lado=\"{}\"", lado)) != std::string::npos) return l;
    return std::string();
  };
  auto viewer = do_lado("viewer"), host = do_lado("host");
  for (auto* l : {&viewer, &host}) {
    EXPECT_NE(l->find("WARN qor_transport::sessao_quic: QUIC FECHOU — este é o MOTIVO da queda e o estado do caminho "
                      "no instante"),
              std::string::npos)
        << *l;
    for (auto campo : {"rtt_ms=", "pacotes_perdidos=", "pacotes_enviados=", "cwnd="})
      EXPECT_NE(l->find(campo), std::string::npos) << *l;
  }
  EXPECT_NE(viewer.find(R"(motivo="fechada localmente: código 0, motivo \"fim\"")"), std::string::npos) << viewer;
  EXPECT_NE(host.find(R"(motivo="fechada pelo outro lado: código 0, motivo \"fim\"")"), std::string::npos) << host;
}

}  // namespace
}  // namespace qor::transport

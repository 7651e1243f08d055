#include "qor-transport/quic/sessao_quic.hpp"

#include <gtest/gtest.h>

#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"
#include "qor-base/testes/esperar.hpp"
#include "qor-transport/testes/par_quic_loopback.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(SessaoQuic, encerrar_e_visto_pelo_host_com_codigo_0_e_fim_e_cada_lado_deixa_uma_linha) {
  qor::testes::CapturaDeLog captura("warn");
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
    // The host's watcher logs on its own task.
    auto as_duas = co_await qor::testes::esperar_que([&] { return captura.com("qor_transport::sessao_quic") >= 2; });
    EXPECT_TRUE(as_duas);
  });
  auto linhas = captura.linhas("qor_transport::sessao_quic");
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

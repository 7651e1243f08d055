#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "qor-base/log.hpp"
#include "qor-transport/midia/midia_quic_monitor.hpp"
#include "qor-transport/testes/midia_quic_conexao_falsa.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

struct Linhas {
  Linhas() {
    log::instalar_em_funcao(*log::Filtro::ler("qor_transport=debug"),
                            [this](std::string_view l) { todas.emplace_back(l); });
  }
  ~Linhas() { log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {}); }
  std::vector<std::string> com(std::string_view texto) const {
    std::vector<std::string> s;
    for (auto& l : todas)
      if (l.find(texto) != std::string::npos) s.push_back(l);
    return s;
  }
  std::vector<std::string> todas;
};

AmostraDaFila amostra(std::chrono::milliseconds rtt, std::uint64_t cwnd, std::uint64_t enviados,
                      std::uint64_t perdidos, std::size_t livre, std::optional<std::size_t> d = 1200) {
  return {{rtt, cwnd, perdidos, enviados}, d, livre};
}

TEST(CalculoDaFila, alvo_pela_tabela_segundo_a_segundo) {
  struct Passo {
    AmostraDaFila a;
    std::optional<float> alvo;
    float perda;
  };
  // cwnd 100,000 bytes over 100 ms allows 8,000,000 bit/s; cwnd 5,000
  // allows 400,000.
  const Passo passos[] = {
      // Little traffic, roomy queue: never below 800,000.
      {amostra(100ms, 100000, 10, 0, 200000), 800000.0f, 0.0f},
      // 1000 packets of 1200 bytes left: 1.5 x 9,600,000, capped by the window.
      {amostra(100ms, 100000, 1010, 50, 200000), 8000000.0f, 0.05f},
      // Tight queue: 0.85 x what left (100 packets: 960,000 bit).
      {amostra(100ms, 100000, 1110, 50, 30000), 816000.0f, 0.0f},
      // Nothing sent: the last target, capped by the window; no loss.
      {amostra(100ms, 100000, 1110, 60, 30000), 816000.0f, 0.0f},
      {amostra(100ms, 5000, 1110, 60, 30000), 400000.0f, 0.0f},
      // Losses beyond what was sent count as all of it.
      {amostra(100ms, 100000, 1120, 100, 200000), 800000.0f, 1.0f},
      // No round-trip sample: no target.
      {amostra(0ms, 100000, 1130, 100, 200000), std::nullopt, 0.0f},
      // A peer without datagrams counts 1,200 bytes a packet.
      {amostra(100ms, 1000000, 2130, 100, 200000, std::nullopt), 14400000.0f, 0.0f},
  };
  CalculoDaFila c;
  EstatisticasDaFila e;
  int i = 0;
  for (const auto& p : passos) {
    auto l = c.ler(p.a, e);
    EXPECT_EQ(l.alvo_bps, p.alvo) << i;
    EXPECT_FLOAT_EQ(l.perda, p.perda) << i;
    ++i;
  }
}

TEST(CalculoDaFila, fila_apertada_avisa_o_que_passou) {
  Linhas linhas;
  CalculoDaFila c;
  EstatisticasDaFila e;
  c.ler(amostra(100ms, 100000, 0, 0, 30000), e);
  c.ler(amostra(100ms, 100000, 100, 0, 30000), e);
  auto l = linhas.com("fila de datagramas apertada: mirando ABAIXO do que passou");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(l[0].find("espaco_bytes=30000 alcancado_kbps=960"), std::string::npos) << l[0];
}

TEST(CalculoDaFila, retrato_so_com_quadros_oferecidos_e_os_gaps_acumulam_ate_la) {
  Linhas linhas;
  CalculoDaFila c;
  EstatisticasDaFila e;
  std::uint64_t t = 1000000;
  e.admitido(5000, t);
  e.admitido(5000, t += 10000);   // bucket 0
  e.admitido(5000, t += 20000);   // bucket 1
  // Admissions without an offered frame: no line, and only the gaps are
  // kept for the next one.
  c.ler(amostra(50ms, 20480, 100, 0, 200000), e);
  EXPECT_TRUE(linhas.com("RETRATO DA FILA").empty());
  e.admitido(5000, t += 150000);  // bucket 5, above 100 ms
  e.admitido(5000, t += 250000);  // bucket 5, above 100 and 200 ms
  e.oferecido();
  e.oferecido();
  e.recusado();
  c.ler(amostra(50ms, 20480, 200, 0, 123456), e);
  auto l = linhas.com("RETRATO DA FILA (amostra por tempo, não por evento)");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(l[0].find("fila_livre_bytes=123456 fila_total_bytes=262144 quadros_oferecidos=2 quadros_enfileirados=2 "
                      "quadros_recusados=1 kbps_enfileirado=80 kbps_que_saiu=960 gap_medio_ms=107 "
                      "gap_maximo_ms=250 gaps_acima_100ms=2 gaps_acima_200ms=1 baldes_15ms=[1, 1, 0, 0, 0, 2] "
                      "rtt_ms=50 cwnd_kb=20"),
            std::string::npos)
      << l[0];
  // Taken: the next second starts from zero.
  EXPECT_EQ(e.quadros_enfileirados, 0u);
  EXPECT_EQ(e.gap_contagem, 0u);
}

TEST(VigiarFila, primeira_leitura_na_hora_e_fim_com_a_conexao) {
  asio::io_context io;
  auto [host, viewer] = teste::ConexaoFalsa::par(io.get_executor());
  host->caminho_ = {40ms, 100000, 0, 10};
  auto est = std::make_shared<EstatisticasDaFila>();
  auto outra = std::make_shared<EstatisticasDaFila>();
  est->oferecido();
  outra->oferecido();
  auto leituras = vigiar_fila_de_datagramas(host, est);
  std::vector<LeituraDaFila> recebidas;
  bool terminou = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        recebidas.push_back(*co_await leituras.receber());
        host->fechar();
        terminou = !co_await leituras.receber();
      },
      asio::detached);
  io.run();
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0].alvo_bps, 800000.0f);
  EXPECT_TRUE(terminou);
  // Each connection's monitor takes its own counters only.
  EXPECT_EQ(est->quadros_oferecidos, 0u);
  EXPECT_EQ(outra->quadros_oferecidos, 1u);
}

}  // namespace
}  // namespace qor::transport

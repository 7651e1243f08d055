// Two protocol machines over a simulated lossy link, on a fake clock: a
// steady stream of datagrams must keep flowing when packets are lost in both
// directions, acknowledgements included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <vector>

#include "qor-transport/quic/maquina_quic.hpp"

namespace qor::transport {
namespace {

using namespace std::chrono_literals;

// Packets between the two machines, each leg losing a seeded share, every
// packet arriving after a fixed delay. Each machine is driven as the endpoint
// drives it: written to after every batch of input and every expiry.
struct EnlaceComPerda {
  EnderecoSocket end_cli = *EnderecoSocket::de_texto("10.0.0.1:1000");
  EnderecoSocket end_srv = *EnderecoSocket::de_texto("10.0.0.2:2000");
  ConfigServidorQuic config_srv = *config_servidor_quic();
  ConfigClienteQuic config_cli = *config_cliente_quic();
  MaquinaQuic srv{config_srv, std::nullopt, end_srv};
  MaquinaQuic cli{std::nullopt, config_cli, end_cli};
  Instante agora = 1s;
  Instante atraso = 2ms;
  double perda_do_srv = 0, perda_do_cli = 0;
  std::mt19937 sorte;
  struct EmVoo {
    bool para_o_srv;
    std::vector<std::uint8_t> bytes;
  };
  std::multimap<Instante, EmVoo> em_voo;

  bool perde(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(sorte) < p; }

  void escrever(bool do_srv) {
    auto& m = do_srv ? srv : cli;
    do {
      m.escrever(agora, [&](const EnderecoSocket&, std::span<const std::uint8_t> b) {
        if (!perde(do_srv ? perda_do_srv : perda_do_cli)) em_voo.emplace(agora + atraso, EmVoo{!do_srv, {b.begin(), b.end()}});
      });
    } while (m.quer_escrever());
  }

  void escrever_os_dois() {
    escrever(true);
    escrever(false);
  }

  // Runs every event up to `ate`, the clock moving straight to the next one;
  // `a_cada` runs at each instant the clock stops.
  template <class F>
  void rodar(Instante ate, F&& a_cada) {
    while (agora < ate) {
      Instante proximo = ate;
      if (!em_voo.empty()) proximo = std::min(proximo, em_voo.begin()->first);
      if (auto p = srv.prazo()) proximo = std::min(proximo, std::max(agora, *p));
      if (auto p = cli.prazo()) proximo = std::min(proximo, std::max(agora, *p));
      proximo = std::min(proximo, a_cada(agora));
      agora = std::max(agora, proximo);
      bool para_srv = false, para_cli = false;
      while (!em_voo.empty() && em_voo.begin()->first <= agora) {
        auto n = em_voo.extract(em_voo.begin());
        if (n.mapped().para_o_srv) {
          srv.receber_pacote(n.mapped().bytes, end_cli, agora);
          para_srv = true;
        } else {
          cli.receber_pacote(n.mapped().bytes, end_srv, agora);
          para_cli = true;
        }
      }
      if (para_srv) escrever(true);
      if (para_cli) escrever(false);
      if (auto p = srv.prazo(); p && *p <= agora) {
        srv.ao_prazo(agora);
        escrever(true);
      }
      if (auto p = cli.prazo(); p && *p <= agora) {
        cli.ao_prazo(agora);
        escrever(false);
      }
    }
  }
};

struct CasoDePerda {
  const char* nome;
  double perda_do_host;
  double perda_do_viewer;
  Instante atraso;
  std::uint32_t semente;
  std::uint32_t minimo;  // whole frames of 600
  friend void PrintTo(const CasoDePerda& c, std::ostream* os) { *os << c.nome; }
};

class DatagramasSobPerda : public ::testing::TestWithParam<CasoDePerda> {};

// A 60 fps stream of about 10 KB per frame from the host (the server) to the
// viewer for 10 s. The queue drops whole frames it has no room for, so a
// stalled connection shows as frames that never arrive.
TEST_P(DatagramasSobPerda, fluxo_constante_continua_chegando) {
  EnlaceComPerda enlace;
  enlace.atraso = GetParam().atraso;
  enlace.sorte.seed(GetParam().semente);
  auto viewer = *enlace.cli.conectar(enlace.end_srv, enlace.agora);
  auto ate_o_handshake = enlace.agora + 1s;
  std::shared_ptr<ConexaoNucleo> host;
  enlace.escrever_os_dois();
  enlace.rodar(ate_o_handshake, [&](Instante) {
    if (!host) host = enlace.srv.proxima_aceita();
    return ate_o_handshake;
  });
  ASSERT_TRUE(host && host->estabelecida() && viewer->estabelecida());
  const std::size_t tamanho = std::min<std::size_t>(host->max_datagrama(), 1100);
  ASSERT_GT(tamanho, 8u);

  enlace.perda_do_srv = GetParam().perda_do_host;
  enlace.perda_do_cli = GetParam().perda_do_viewer;
  constexpr std::uint32_t kQuadros = 600;
  constexpr std::uint32_t kPorQuadro = 9;
  const Instante inicio = enlace.agora;
  auto tempo_do_quadro = [&](std::uint32_t i) { return inicio + Instante(1'000'000'000ll * i / 60); };
  std::uint32_t proximo = 0;
  std::vector<std::uint32_t> fragmentos(kQuadros, 0);
  std::vector<IdStream> chaves;
  enlace.rodar(tempo_do_quadro(kQuadros) + 500ms, [&](Instante agora) {
    bool enfileirou = false;
    while (proximo < kQuadros && tempo_do_quadro(proximo) <= agora) {
      if (proximo % 120 == 0) {
        // A keyframe travels on a stream of its own.
        auto id = host->abrir_uni();
        EXPECT_TRUE(id);
        if (id) {
          std::vector<std::uint8_t> chave(30000, 0xc4);
          EXPECT_EQ(*host->escrever_stream(*id, chave), chave.size());
          host->finalizar_stream(*id);
          host->soltar_envio(*id);
          fragmentos[proximo] = kPorQuadro;
        }
        enfileirou = true;
      } else if (host->espaco_livre_datagramas() >= kPorQuadro * tamanho) {
        for (std::uint32_t f = 0; f < kPorQuadro; ++f) {
          std::vector<std::uint8_t> d(tamanho, 0x5a);
          std::memcpy(d.data(), &proximo, sizeof proximo);
          EXPECT_TRUE(host->enviar_datagrama(std::move(d)));
        }
        enfileirou = true;
      }
      ++proximo;
    }
    if (enfileirou) enlace.escrever(true);
    while (auto id = viewer->aceitar_uni()) chaves.push_back(*id);
    for (auto id : chaves) {
      std::vector<std::uint8_t> buf(65536);
      while (viewer->ler_stream(id, buf).lidos > 0) {
      }
    }
    while (auto d = viewer->receber_datagrama()) {
      std::uint32_t q;
      std::memcpy(&q, d->data(), sizeof q);
      ++fragmentos.at(q);
    }
    return proximo < kQuadros ? tempo_do_quadro(proximo) : Instante::max();
  });

  auto inteiros = std::count(fragmentos.begin(), fragmentos.end(), kPorQuadro);
  // 2 % of the packets lost leaves about 83 % of nine-packet frames whole
  // (some 500 of 600); each second the connection stalls costs 60 more.
  EXPECT_GE(inteiros, GetParam().minimo) << "cwnd " << host->estatisticas().cwnd;
  EXPECT_FALSE(host->fechada());
}

INSTANTIATE_TEST_SUITE_P(MaquinaQuic, DatagramasSobPerda,
                         ::testing::Values(CasoDePerda{"sem_perda", 0, 0, 2ms, 2026, 600},
                                           CasoDePerda{"perda_do_host", 0.02, 0, 2ms, 2026, 470},
                                           CasoDePerda{"perda_nos_dois_sentidos", 0.02, 0.02, 2ms, 2026, 470},
                                           CasoDePerda{"perda_nos_dois_sentidos_outra_semente", 0.02, 0.02, 2ms, 6, 470},
                                           CasoDePerda{"perda_nos_dois_sentidos_em_loopback", 0.02, 0.02, 20us, 2026, 470},
                                           CasoDePerda{"perda_nos_dois_sentidos_em_loopback_outra_semente", 0.02, 0.02,
                                                       20us, 5, 470}),
                         [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace qor::transport

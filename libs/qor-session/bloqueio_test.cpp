#include "qor-session/bloqueio.hpp"

#include <gtest/gtest.h>

namespace qor::session {
namespace {

using namespace std::chrono_literals;

const Instante t0 = Instante{} + 1000h;

TEST(BloqueioPorOrigem, serie_com_os_limites_padrao) {
  BloqueioPorOrigem b(Limites{});
  EXPECT_EQ(b.verificar("10.0.0.1", t0), EstadoDaOrigem(Liberada{5}));
  Instante agora = t0;
  for (std::uint32_t restantes : {4u, 3u, 2u, 1u}) {
    agora += 1s;
    EXPECT_EQ(b.registrar_falha("10.0.0.1", agora), EstadoDaOrigem(Liberada{restantes}));
  }
  // Each failure blocks anew from its own moment, twice as long, up to the maximum.
  for (std::int64_t segundos : {30, 60, 120, 240, 480, 960, 1920, 3600, 3600, 3600}) {
    agora += 1s;
    EXPECT_EQ(b.registrar_falha("10.0.0.1", agora), EstadoDaOrigem(Bloqueada{std::chrono::seconds(segundos)}))
        << segundos;
  }
  EXPECT_EQ(b.verificar("10.0.0.2", agora), EstadoDaOrigem(Liberada{5}));
}

TEST(BloqueioPorOrigem, o_bloqueio_passa_e_a_proxima_falha_bloqueia_em_dobro) {
  BloqueioPorOrigem b(Limites{});
  for (int i = 0; i < 4; ++i) b.registrar_falha("a", t0);
  EXPECT_EQ(b.registrar_falha("a", t0), EstadoDaOrigem(Bloqueada{30s}));
  EXPECT_EQ(b.verificar("a", t0 + 20s), EstadoDaOrigem(Bloqueada{10s}));
  EXPECT_EQ(b.verificar("a", t0 + 29s + 900ms), EstadoDaOrigem(Bloqueada{100ms}));
  EXPECT_EQ(b.verificar("a", t0 + 30s), EstadoDaOrigem(Liberada{1}));
  EXPECT_EQ(b.verificar("a", t0 + 31s), EstadoDaOrigem(Liberada{1}));  // checking changes nothing
  EXPECT_EQ(b.registrar_falha("a", t0 + 40s), EstadoDaOrigem(Bloqueada{60s}));
  // A failure while blocked restarts the block from that moment.
  EXPECT_EQ(b.registrar_falha("a", t0 + 50s), EstadoDaOrigem(Bloqueada{120s}));
  EXPECT_EQ(b.verificar("a", t0 + 60s), EstadoDaOrigem(Bloqueada{110s}));
}

TEST(BloqueioPorOrigem, limpar_recomeca_a_origem) {
  BloqueioPorOrigem b(Limites{});
  for (int i = 0; i < 6; ++i) b.registrar_falha("a", t0);
  b.limpar("a");
  b.limpar("nunca-vista");
  EXPECT_EQ(b.verificar("a", t0), EstadoDaOrigem(Liberada{5}));
  EXPECT_EQ(b.registrar_falha("a", t0), EstadoDaOrigem(Liberada{4}));
}

TEST(BloqueioPorOrigem, origens_diferem_em_qualquer_byte) {
  BloqueioPorOrigem b(Limites{});
  b.registrar_falha("::1", t0);
  EXPECT_EQ(b.verificar("::1", t0), EstadoDaOrigem(Liberada{4}));
  EXPECT_EQ(b.verificar("::1 ", t0), EstadoDaOrigem(Liberada{5}));
  EXPECT_EQ(b.verificar(std::string_view("::1\0", 4), t0), EstadoDaOrigem(Liberada{5}));
}

TEST(BloqueioPorOrigem, uma_tentativa_so_bloqueia_na_primeira_falha) {
  Limites l;
  l.max_tentativas = 1;
  BloqueioPorOrigem b(l);
  EXPECT_EQ(b.verificar("a", t0), EstadoDaOrigem(Liberada{1}));
  EXPECT_EQ(b.registrar_falha("a", t0), EstadoDaOrigem(Bloqueada{30s}));
}

TEST(BloqueioPorOrigem, purga_depois_de_um_dia_de_silencio) {
  BloqueioPorOrigem b(Limites{});
  b.registrar_falha("a", t0);
  b.purgar(t0 + 86400s - 100ms);
  EXPECT_EQ(b.verificar("a", t0 + 86400s), EstadoDaOrigem(Liberada{4}));
  b.purgar(t0 + 86400s);
  EXPECT_EQ(b.verificar("a", t0 + 86400s), EstadoDaOrigem(Liberada{5}));
  // A last failure later than the purge's instant counts as no age at all.
  b.registrar_falha("b", t0 + 10s);
  b.purgar(t0);
  EXPECT_EQ(b.verificar("b", t0 + 10s), EstadoDaOrigem(Liberada{4}));
}

TEST(BloqueioPorOrigem, nenhum_bloqueio_passa_do_horizonte_da_purga) {
  Limites l;
  l.max_tentativas = 1;
  l.backoff_base_segundos = 1000000;
  l.backoff_maximo_segundos = 10000000;
  BloqueioPorOrigem b(l);
  EXPECT_EQ(b.registrar_falha("a", t0), EstadoDaOrigem(Bloqueada{86400s}));
  // Purged only once the block is over, never while it runs.
  b.purgar(t0 + 86400s - 1ns);
  EXPECT_EQ(b.verificar("a", t0 + 86400s - 1ns), EstadoDaOrigem(Bloqueada{1ns}));
  b.purgar(t0 + 86400s);
  EXPECT_EQ(b.verificar("a", t0 + 86400s), EstadoDaOrigem(Liberada{1}));
  EXPECT_EQ(b.registrar_falha("a", t0 + 86401s), EstadoDaOrigem(Bloqueada{86400s}));
}

TEST(BloqueioPorOrigem, multiplicador_e_produto_saturam) {
  struct Caso {
    std::uint32_t falhas_alem;  // failures beyond m
    std::uint64_t base;
    std::uint64_t maximo;
    std::int64_t esperado;
  };
  for (auto [alem, base, maximo, esperado] : {
           Caso{0, 1, 86400, 1},
           Caso{16, 1, 86400, 65536},
           Caso{17, 1, 86400, 86400},
           // Past 2^32 the multiplier and then the product saturate instead
           // of wrapping to a short block.
           Caso{40, 1, 80000, 80000},
           Caso{70, UINT64_MAX / 2, UINT64_MAX, 86400},
           Caso{70, UINT64_MAX / 2, 5000, 5000},
       }) {
    Limites l;
    l.max_tentativas = 1;
    l.backoff_base_segundos = base;
    l.backoff_maximo_segundos = maximo;
    BloqueioPorOrigem b(l);
    EstadoDaOrigem r = Liberada{0};
    for (std::uint32_t i = 0; i <= alem; ++i) r = b.registrar_falha("a", t0);
    EXPECT_EQ(r, EstadoDaOrigem(Bloqueada{std::chrono::seconds(esperado)})) << alem << " " << base;
  }
}

TEST(BloqueioPorOrigem, sem_endereco_observado_todos_dividem_uma_origem) {
  EXPECT_EQ(origem_do_pedido("203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(origem_do_pedido("2001:db8::1"), "2001:db8::1");
  EXPECT_EQ(origem_do_pedido(std::nullopt), kOrigemSemEndereco);
  EXPECT_EQ(origem_do_pedido(""), kOrigemSemEndereco);
}

}  // namespace
}  // namespace qor::session

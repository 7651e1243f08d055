#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "qor-base/hex.hpp"
#include "qor-transport/midia/midia_quic_formato.hpp"
#include "qor-transport/midia/midia_quic_remontagem.hpp"

namespace qor::transport {
namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

std::vector<std::uint8_t> padrao(std::size_t n, std::uint8_t semente) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(semente * 31 + i * 7);
  return v;
}

struct Quadro {
  std::vector<std::uint8_t> bytes;
  std::vector<Fragmento> fragmentos;
};

// 100-byte payloads: a frame of n bytes is ceil(n/100) fragments and parity.
Quadro quadro(std::uint32_t id, std::size_t n) {
  auto b = padrao(n, static_cast<std::uint8_t>(id));
  auto f = fragmentar(id, id * 10, FLAG_H264, b, 117);
  return {b, f};
}

std::optional<BytesCompartilhados> entregar(Remontagem& r, const Fragmento& f, Relogio::time_point t) {
  return receber_fragmento(r, *ler_cabecalho(f.bytes), f.bytes.fatia(kTamanhoDoCabecalho), t);
}

TEST(Remontagem, fragmentos_em_qualquer_ordem_formam_o_quadro) {
  Remontagem r;
  auto q = quadro(1, 350);
  auto t = Relogio::now();
  EXPECT_FALSE(entregar(r, q.fragmentos[3], t));
  EXPECT_FALSE(entregar(r, q.fragmentos[0], t));
  EXPECT_FALSE(entregar(r, q.fragmentos[0], t));  // duplicate
  EXPECT_FALSE(entregar(r, q.fragmentos[2], t));
  auto pronto = entregar(r, q.fragmentos[1], t);
  ASSERT_TRUE(pronto);
  EXPECT_TRUE(std::ranges::equal(pronto->span(), q.bytes));
  EXPECT_TRUE(r.montagens.empty());
  EXPECT_FALSE(entregar(r, q.fragmentos[4], t));  // parity of a finished frame
  EXPECT_TRUE(r.montagens.empty());
}

TEST(Remontagem, paridade_reconstroi_o_que_falta_e_o_atrasado_e_descartado) {
  Remontagem r;
  auto q = quadro(2, 300);  // 3 fragments + parity
  auto t = Relogio::now();
  EXPECT_FALSE(entregar(r, q.fragmentos[0], t));
  EXPECT_FALSE(entregar(r, q.fragmentos[3], t));
  auto pronto = entregar(r, q.fragmentos[2], t);
  ASSERT_TRUE(pronto);
  EXPECT_TRUE(std::ranges::equal(pronto->span(), q.bytes));
  EXPECT_TRUE(r.concluidos.contem(2));
  EXPECT_FALSE(entregar(r, q.fragmentos[1], t));
  EXPECT_TRUE(r.montagens.empty());
}

TEST(Remontagem, reconstrucao_que_nao_fecha_perde_o_quadro_sem_pedido) {
  Remontagem r;
  auto q = quadro(3, 300);
  auto t = Relogio::now();
  // The first datagram's header, which sets the frame's length, lies.
  auto c = *ler_cabecalho(q.fragmentos[0].bytes);
  c.tamanho = 900;
  EXPECT_FALSE(receber_fragmento(r, c, q.fragmentos[0].bytes.fatia(kTamanhoDoCabecalho), t));
  EXPECT_FALSE(entregar(r, q.fragmentos[1], t));
  EXPECT_FALSE(entregar(r, q.fragmentos[3], t));
  EXPECT_TRUE(r.montagens.empty());
  EXPECT_FALSE(r.concluidos.contem(3));
  EXPECT_TRUE(listar_buracos(r, t + 1s).empty());
}

std::optional<BytesCompartilhados> entregar_hex(Remontagem& r, std::string_view hex, Relogio::time_point t) {
  auto bytes = *hex::decodificar(hex);
  auto c = ler_cabecalho(bytes);
  EXPECT_TRUE(c) << hex;
  if (!c) return std::nullopt;
  return receber_fragmento(r, *c, BytesCompartilhados(std::move(bytes)).fatia(kTamanhoDoCabecalho), t);
}

// A length in the header is the peer's word: none that no frame can have,
// or that its fragments could not carry, may size anything. The first case
// once made room for 4 GiB before anything looked at it.
TEST(Remontagem, tamanho_que_os_fragmentos_nao_carregam_descarta_o_quadro) {
  struct Caso {
    const char* nome;
    std::vector<std::string_view> datagramas;
  };
  const Caso casos[] = {
      {"dois fragmentos de 1 byte dizendo 0xffffffff",
       {"00000001000000000000000200ffffffff41", "00000001000000000001000200ffffffff42"}},
      {"acima do teto de um quadro", {"000000010000000000000100000040000041", "000000010000000000010100000040000042"}},
      {"menos bytes que fragmentos", {"000000010000000000000003000000000241", "000000010000000000010003000000000242"}},
      {"mais do que 2 datagramas carregam", {"000000010000000000000002000001ffdd41", "000000010000000000010002000001ffdd42"}},
  };
  for (const auto& caso : casos) {
    Remontagem r;
    auto t = Relogio::now();
    for (auto d : caso.datagramas) EXPECT_FALSE(entregar_hex(r, d, t)) << caso.nome;
    EXPECT_TRUE(r.montagens.empty()) << caso.nome;
  }
  // The most two datagrams can carry is still believed; the frame is what
  // arrived.
  Remontagem r;
  auto t = Relogio::now();
  EXPECT_FALSE(entregar_hex(r, "000000010000000000000002000001ffdc41", t));
  auto pronto = entregar_hex(r, "000000010000000000010002000001ffdc42", t);
  ASSERT_TRUE(pronto);
  EXPECT_EQ(hex::codificar(pronto->span()), "4142");
}

TEST(Remontagem, datagramas_malformados_sao_descartados) {
  Remontagem r;
  auto t = Relogio::now();
  auto carga = BytesCompartilhados(std::vector<std::uint8_t>(10, 1));
  EXPECT_FALSE(receber_fragmento(r, {1, 0, 0, 0, 0, 10}, carga, t));  // quantidade 0
  EXPECT_FALSE(receber_fragmento(r, {1, 0, 3, 3, 0, 10}, carga, t));  // index past the data slots
  EXPECT_TRUE(r.montagens.empty());
  EXPECT_FALSE(receber_fragmento(r, {1, 0, 0, 3, 0, 10}, carga, t));
  EXPECT_FALSE(receber_fragmento(r, {1, 0, 1, 4, 0, 10}, carga, t));  // another count for the same frame
  ASSERT_EQ(r.montagens.size(), 1u);
  EXPECT_EQ(r.montagens.begin()->second.recebidos, 1u);
}

TEST(Remontagem, o_33o_quadro_incompleto_esquece_o_de_menor_numero) {
  Remontagem r;
  auto t = Relogio::now();
  for (std::uint32_t id = 10; id < 42; ++id) EXPECT_FALSE(entregar(r, quadro(id, 300).fragmentos[0], t));
  ASSERT_EQ(r.montagens.size(), 32u);
  EXPECT_FALSE(entregar(r, quadro(50, 300).fragmentos[0], t));
  EXPECT_EQ(r.montagens.size(), 32u);
  EXPECT_FALSE(r.montagens.contains(10));
  // The newcomer itself goes when its number is the smallest.
  EXPECT_FALSE(entregar(r, quadro(5, 300).fragmentos[0], t));
  EXPECT_FALSE(r.montagens.contains(5));
  EXPECT_TRUE(r.montagens.contains(11));
}

TEST(Remontagem, concluidos_lembra_os_ultimos_64) {
  Concluidos c;
  for (std::uint32_t i = 0; i < 70; ++i) c.lembrar(i);
  EXPECT_FALSE(c.contem(5));
  EXPECT_TRUE(c.contem(6));
  EXPECT_TRUE(c.contem(69));
}

TEST(ListarBuracos, pede_aos_15ms_e_de_novo_150ms_depois) {
  Remontagem r;
  auto q = quadro(7, 400);  // 4 fragments + parity
  auto t0 = Relogio::now();
  entregar(r, q.fragmentos[0], t0);
  entregar(r, q.fragmentos[3], t0 + 2ms);
  EXPECT_TRUE(listar_buracos(r, t0 + 14ms).empty());
  auto p = listar_buracos(r, t0 + 15ms);
  ASSERT_EQ(p.size(), 1u);
  // Two missing and no parity yet: the parity is asked for too.
  EXPECT_EQ(p[0], (PedidoDeReenvio{7, {1, 2, 4}}));
  EXPECT_TRUE(listar_buracos(r, t0 + 164ms).empty());
  EXPECT_EQ(listar_buracos(r, t0 + 165ms).size(), 1u);
}

TEST(ListarBuracos, um_so_buraco_ou_paridade_presente_nao_pede_a_paridade) {
  Remontagem r;
  auto a = quadro(1, 400);
  auto b = quadro(2, 400);
  auto t = Relogio::now();
  for (int i : {0, 1, 3}) entregar(r, a.fragmentos[i], t);  // one missing, no parity
  for (int i : {0, 4}) entregar(r, b.fragmentos[i], t);      // three missing, parity here
  auto p = listar_buracos(r, t + 20ms);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], (PedidoDeReenvio{1, {2}}));
  EXPECT_EQ(p[1], (PedidoDeReenvio{2, {1, 2, 3}}));
}

}  // namespace
}  // namespace qor::transport

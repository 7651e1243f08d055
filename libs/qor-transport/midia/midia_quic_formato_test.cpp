/*
 * Pins down the wire format: header bytes, the cutting of frames into datagrams with a parity
 * fragment, rebuilding a lost fragment, the frame fingerprint and the presentation stamps. Frames
 * come from a deterministic byte pattern, so a test can compare individual payload and parity
 * bytes. The recovery tests cut a frame with `fragmentar`, turn the result into a partly received
 * frame through `montagem_sem`, and give that to `recuperar_fragmento`, so cutting and rebuilding
 * are checked against each other.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "qor-transport/midia/midia_quic_formato.hpp"
#include "qor-transport/midia/midia_quic_remontagem.hpp"

namespace qor::transport {
namespace {

using namespace std::chrono_literals;

// The `i >> 8` term keeps the pattern from repeating every 256 bytes, which `i * 37` alone would
// do; swapped or shifted fragments therefore show up in a comparison.
std::vector<std::uint8_t> padrao(std::size_t n, std::uint8_t semente = 1) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(semente + i * 37 + (i >> 8));
  return v;
}

// Every byte of the header has its own value, 1 to 17, so a wrong offset or byte order changes the
// result. The extra 0xff shows that reading ignores what follows the header.
TEST(CabecalhoDeMidia, escrito_em_big_endian_nos_deslocamentos_da_tabela) {
  std::vector<std::uint8_t> b;
  escrever_cabecalho({0x01020304, 0x05060708, 0x090a, 0x0b0c, 0x0d, 0x0e0f1011}, b);
  std::vector<std::uint8_t> esperado{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  EXPECT_EQ(b, esperado);
  b.push_back(0xff);
  auto c = ler_cabecalho(b);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (CabecalhoDeMidia{0x01020304, 0x05060708, 0x090a, 0x0b0c, 0x0d, 0x0e0f1011}));
  EXPECT_FALSE(ler_cabecalho(std::span(b).first(16)));
}

// 1200 - 17 leaves 1183 payload bytes, exactly this frame.
TEST(Fragmentar, quadro_de_exatamente_uma_carga_vai_num_datagrama_sem_paridade) {
  auto q = padrao(1183);
  auto f = fragmentar(7, 9, FLAG_H264, q, 1200);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].bytes.size(), 1200u);
  auto c = *ler_cabecalho(f[0].bytes);
  EXPECT_EQ(c, (CabecalhoDeMidia{7, 9, 0, 1, FLAG_H264, 1183}));
  EXPECT_EQ(custo_dos_fragmentos(q.size(), 1200), 1200u);
}

// The second fragment carries one byte (17 + 1 = 18). Parity is as long as the longest fragment
// and has index 2, equal to the count, which covers data fragments only. Its byte 0 XORs both
// fragments; byte 1 has only the first to cover.
TEST(Fragmentar, um_byte_a_mais_da_dois_fragmentos_e_a_paridade) {
  auto q = padrao(1184);
  auto f = fragmentar(7, 9, FLAG_H264, q, 1200);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].bytes.size(), 1200u);
  EXPECT_EQ(f[1].bytes.size(), 18u);
  EXPECT_EQ(f[2].bytes.size(), 1200u);
  EXPECT_EQ(*ler_cabecalho(f[1].bytes), (CabecalhoDeMidia{7, 9, 1, 2, FLAG_H264, 1184}));
  EXPECT_EQ(*ler_cabecalho(f[2].bytes), (CabecalhoDeMidia{7, 9, 2, 2, FLAG_H264 | FLAG_PARIDADE, 1184}));
  EXPECT_EQ(f[2].bytes.span()[17], q[0] ^ q[1183]);
  EXPECT_EQ(f[2].bytes.span()[18], q[1]);
  std::size_t soma = 0;
  for (auto& x : f) soma += x.bytes.size();
  EXPECT_EQ(custo_dos_fragmentos(q.size(), 1200), soma);
}

// All four limits give a payload of one byte, hence three data fragments plus parity, each 17 + 1
// bytes, even where that exceeds the limit asked for.
TEST(Fragmentar, carga_nunca_fica_abaixo_de_um_byte) {
  for (std::size_t d : {0u, 1u, 17u, 18u}) {
    auto f = fragmentar(1, 1, 0, padrao(3), d);
    ASSERT_EQ(f.size(), 4u) << d;
    for (auto& x : f) EXPECT_EQ(x.bytes.size(), 18u);
  }
}

// A limit of 18 puts one byte in each fragment: 65,535 data fragments plus parity are accepted,
// one byte more is refused whole.
TEST(Fragmentar, recusa_o_que_passaria_de_65535_fragmentos) {
  EXPECT_EQ(fragmentar(1, 1, 0, padrao(65535), 18).size(), 65536u);
  EXPECT_TRUE(fragmentar(1, 1, 0, padrao(65536), 18).empty());
  EXPECT_TRUE(fragmentar(1, 1, 0, {}, 1200).empty());
}

// Expects `f` to end with the parity fragment, so the slots number one less. Slots and parity hold
// payloads without headers, and the slot `faltando` stays empty. `tamanho` is passed separately so
// that a test can state a false frame size.
QuadroEmMontagem montagem_sem(const std::vector<Fragmento>& f, std::size_t faltando, std::uint32_t tamanho) {
  QuadroEmMontagem q;
  q.slots.resize(f.size() - 1);
  q.tamanho = tamanho;
  for (std::size_t i = 0; i + 1 < f.size(); ++i)
    if (i != faltando) {
      q.slots[i] = f[i].bytes.fatia(kTamanhoDoCabecalho);
      ++q.recebidos;
    }
  q.paridade = f.back().bytes.fatia(kTamanhoDoCabecalho);
  return q;
}

// The parity is 300 bytes long, so the length of a missing last fragment has to come from the
// frame size: 1000 - 900 = 100.
TEST(RecuperarFragmento, reconstroi_qualquer_fragmento_que_falte_inclusive_o_ultimo_curto) {
  auto quadro = padrao(1000, 5);
  auto f = fragmentar(3, 0, 0, quadro, 17 + 300);  // 300, 300, 300, 100 + parity
  ASSERT_EQ(f.size(), 5u);
  for (std::size_t faltando = 0; faltando < 4; ++faltando) {
    auto r = recuperar_fragmento(montagem_sem(f, faltando, 1000));
    ASSERT_TRUE(r) << faltando;
    EXPECT_TRUE(std::ranges::equal(r->span(), quadro)) << faltando;
  }
}

// Without fragment 1 the others hold 300 + 300 + 100 = 700 bytes. A size of 1400 would leave 700
// for a fragment whose parity has 300; a size of 600 is already exceeded.
TEST(RecuperarFragmento, desiste_quando_as_contas_nao_fecham) {
  auto quadro = padrao(1000, 5);
  auto f = fragmentar(3, 0, 0, quadro, 17 + 300);
  // The missing one would be longer than the parity.
  EXPECT_FALSE(recuperar_fragmento(montagem_sem(f, 1, 1400)));
  // The present ones already exceed the frame.
  EXPECT_FALSE(recuperar_fragmento(montagem_sem(f, 1, 600)));
  auto sem_paridade = montagem_sem(f, 1, 1000);
  sem_paridade.paridade.reset();
  EXPECT_FALSE(recuperar_fragmento(sem_paridade));
}

TEST(HashDoQuadro, fnv1a_sobre_a_amostra_e_o_tamanho) {
  // Fixed values: every byte below 512 bytes, every 19th of 5000.
  const std::uint8_t a[] = {'a'};
  // `{a, a + 1}` is an iterator range, so that case is the single byte 'a'.
  const std::pair<std::vector<std::uint8_t>, std::uint64_t> casos[] = {
      {{}, 0xaf63bd4c8601b7dfULL},
      {{a, a + 1}, 0x089be307b544f397ULL},
      {padrao(255), 0xb90d598fd9bb9e6cULL},
      {padrao(511), 0x176d10519c92171fULL},
      {padrao(5000), 0x6f36b46432b9a8f0ULL},
  };
  for (const auto& [q, esperado] : casos) EXPECT_EQ(hash_do_quadro(q), esperado) << q.size();
  // Bytes between sampled positions do not count; sampled ones do.
  auto longo = padrao(5000);
  auto outro = longo;
  // Positions 0 and 19 are sampled, 1 is not. Byte 1 stays flipped below, so the later difference
  // comes from byte 19 alone.
  outro[1] ^= 0xff;
  EXPECT_EQ(hash_do_quadro(outro), hash_do_quadro(longo));
  outro[19] ^= 0xff;
  EXPECT_NE(hash_do_quadro(outro), hash_do_quadro(longo));
  EXPECT_EQ(hash_em_texto(0xab), "00000000000000ab");
}

// 16,666,667 ns at 90 kHz is 1500.00003 ticks, cut to 1500. 47,722 s gives 4,294,980,000 ticks,
// and less 2^32 that is 12,704. Negative time saturates at 0, and the largest time at 10^12 ticks
// per second saturates at 64 one bits, whose low half is 0xffffffff.
TEST(Carimbo, ticks_truncados_saturados_e_com_32_bits) {
  struct Caso {
    std::chrono::nanoseconds t;
    double taxa;
    std::uint32_t esperado;
  };
  const Caso casos[] = {
      {0ns, 90000.0, 0},
      {1s, 90000.0, 90000},
      {16666667ns, 90000.0, 1500},
      {20ms, 48000.0, 960},
      {-5s, 90000.0, 0},
      // Past 2^32 ticks of video the stamp wraps.
      {47722s, 90000.0, 12704},
      {std::chrono::nanoseconds::max(), 1e12, 0xffffffffu},
  };
  for (const auto& c : casos) EXPECT_EQ(carimbo_em_ticks(c.t, c.taxa), c.esperado) << c.t.count();
}

}  // namespace
}  // namespace qor::transport

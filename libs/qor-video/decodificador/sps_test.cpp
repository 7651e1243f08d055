/*
 * Tests the SPS reader with three kinds of input: keyframes from the encoder, SPS units written by
 * hand, and cut or random bytes. The hand-made ones come from a struct of field values, written
 * out by a bit writer that mirrors the reader. The struct's defaults describe a 1920 × 1088 frame,
 * so each case names only what it changes. The random tests use fixed seeds, so a failure repeats.
 */
#include "qor-video/decodificador/sps.hpp"

#include <gtest/gtest.h>

#include <random>

#include "qor-video/testes/fluxo.hpp"

namespace qor::video {
namespace {

// Writes an SPS bit by bit and packs it as an Annex B NAL unit, with the
// emulation-prevention bytes a real encoder would put in.
class EscritorDeSps {
 public:
  // Appends the low `n` bits of `v`, highest first. With `n` at 0 it adds nothing, as `ue(0)`
  // needs to come out as a single 1 bit.
  EscritorDeSps& u(int n, std::uint64_t v) {
    for (int k = n - 1; k >= 0; --k) bits_.push_back(((v >> k) & 1) != 0);
    return *this;
  }
  EscritorDeSps& ue(std::uint64_t v) {
    // For 4, `x` is 5 (binary 101) and `n` ends at 2, so two zeros and then 101 are written:
    // 00101.
    const std::uint64_t x = v + 1;
    int n = 0;
    while ((x >> (n + 1)) != 0) ++n;
    u(n, 0);
    return u(n + 1, x);
  }
  // Inverse of the reader's `se`: 2 becomes code 3 and -2 becomes code 4.
  EscritorDeSps& se(std::int64_t v) { return ue(v > 0 ? std::uint64_t(2 * v - 1) : std::uint64_t(-2 * v)); }

  std::vector<std::uint8_t> nal() const {
    // Works on a copy, so the stop bit and padding do not end up in the writer itself.
    std::vector<bool> bits = bits_;
    bits.push_back(true);  // rbsp stop bit
    while (bits.size() % 8 != 0) bits.push_back(false);
    std::vector<std::uint8_t> saida{0, 0, 0, 1, 0x67};
    int zeros = 0;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
      std::uint8_t b = 0;
      for (int k = 0; k < 8; ++k) b = static_cast<std::uint8_t>((b << 1) | bits[i + k]);
      // After two zeros, a byte of 0 to 2 would imitate a start code and a 3 would be taken for an
      // escape, so all four get a 3 in front. The count restarts, then the byte itself is counted:
      // 00 00 00 becomes 00 00 03 00 with one zero pending.
      if (zeros >= 2 && b <= 3) {
        saida.push_back(3);
        zeros = 0;
      }
      zeros = b == 0 ? zeros + 1 : 0;
      saida.push_back(b);
    }
    return saida;
  }

 private:
  std::vector<bool> bits_;
};

struct Sps {
  int perfil = 100;
  int croma = 1;
  bool planos_separados = false;
  bool matriz = false;
  int tipo_poc = 0;
  std::uint32_t largura_mbs = 120;
  std::uint32_t altura_mapas = 68;
  bool so_quadros = true;
  std::uint32_t corte[4] = {0, 0, 0, 0};  // left, right, top, bottom
};

// The fields must follow the order in which `ler_sps` reads them, conditional ones included. The
// plain test on `perfil` is enough for the profiles used here: 66, 100, 122 and 244.
std::vector<std::uint8_t> escrever(const Sps& s) {
  EscritorDeSps w;
  w.u(8, s.perfil).u(8, 0).u(8, 40).ue(0);
  if (s.perfil >= 100) {
    w.ue(s.croma);
    if (s.croma == 3) w.u(1, s.planos_separados);
    w.ue(0).ue(0).u(1, 0).u(1, s.matriz);
    if (s.matriz) {
      const int listas = s.croma != 3 ? 8 : 12;
      for (int i = 0; i < listas; ++i) {
        // Lists 0, 3, 6 and, with twelve lists, 9 are present, so both the 16 and the 64 entry
        // sizes get read.
        const bool presente = i % 3 == 0;
        w.u(1, presente);
        if (!presente) continue;
        const int tamanho = i < 6 ? 16 : 64;
        // Deltas that climb, then one that brings the next scale to 0: the
        // rest of the list repeats the last one and carries no more deltas.
        int ultimo = 8;
        for (int j = 0; j < tamanho; ++j) {
          if (j == tamanho / 2) {
            // Cancels the running value: 8 + 8 × 3 = 32 in a short list and 8 + 32 × 3 = 104 in a
            // long one, both within the reader's limit of -128.
            w.se(-ultimo);
            break;
          }
          w.se(3);
          ultimo = (ultimo + 3) % 256;
        }
      }
    }
  }
  w.ue(0).ue(s.tipo_poc);
  if (s.tipo_poc == 0) w.ue(2);
  if (s.tipo_poc == 1) {
    // A huge offset: 31 zero bits in a row, so the packer must insert
    // emulation-prevention bytes that the reader has to take out again.
    w.u(1, 0).se(-(std::int64_t{1} << 30)).se(2).ue(2).se(-1).se(1);
  }
  // The sizes go in minus one, as the reader adds it back.
  w.ue(1).u(1, 0).ue(s.largura_mbs - 1).ue(s.altura_mapas - 1).u(1, s.so_quadros);
  // This extra bit exists only when field pictures are allowed.
  if (!s.so_quadros) w.u(1, 1);
  w.u(1, 1);
  const bool corta = s.corte[0] || s.corte[1] || s.corte[2] || s.corte[3];
  w.u(1, corta);
  if (corta) w.ue(s.corte[0]).ue(s.corte[1]).ue(s.corte[2]).ue(s.corte[3]);
  w.u(1, 0);  // no VUI
  return w.nal();
}

TEST(DimensoesDoSps, LeOTamanhoDosNossosKeyframes) {
  struct Caso {
    std::uint32_t largura, altura;
  };
  // 1080 and 540 are not multiples of 16, so these two also exercise cropping, from 1088 and 544;
  // 720 is exactly 45 blocks.
  for (const Caso c : {Caso{1920, 1080}, Caso{1280, 720}, Caso{960, 540}}) {
    const auto fluxo = testes::codificar_fluxo(c.largura, c.altura, 1);
    ASSERT_EQ(fluxo.size(), 1u);
    EXPECT_EQ(dimensoes_do_sps(fluxo[0].dados), (Dimensoes{c.largura, c.altura})) << c.largura << "x" << c.altura;
  }
}

TEST(DimensoesDoSps, LeSpsFeitosAMaoDeCadaFormatoDeCroma) {
  struct Caso {
    const char* nome;
    Sps sps;
    std::optional<Dimensoes> esperado;
  };
  // Each expected size follows from blocks × 16 less the crop. For 4:2:2, 1280 - 2 × 2 = 1276 and
  // 720 - 2 × 1 = 718. For the interlaced case, 34 × 16 × 2 = 1088, and each crop unit is 4 rows,
  // so 2 of them leave 1080.
  const Caso casos[] = {
      {"4:2:0 com listas de escala e bytes de emulação, 1088 cortado a 1080",
       {.matriz = true, .tipo_poc = 1, .corte = {0, 0, 0, 4}}, Dimensoes{1920, 1080}},
      {"4:4:4 com 12 listas, corte de 3 pixels à direita",
       {.perfil = 244, .croma = 3, .matriz = true, .largura_mbs = 80, .altura_mapas = 45, .corte = {0, 3, 0, 0}},
       Dimensoes{1277, 720}},
      {"4:4:4 em planos separados corta em pixels",
       {.perfil = 244, .croma = 3, .planos_separados = true, .largura_mbs = 80, .altura_mapas = 45,
        .corte = {2, 0, 0, 0}},
       Dimensoes{1278, 720}},
      {"monocromático corta em pixels",
       {.croma = 0, .largura_mbs = 40, .altura_mapas = 30, .corte = {0, 0, 1, 1}}, Dimensoes{640, 478}},
      {"4:2:2 corta 2 na largura e 1 na altura",
       {.perfil = 122, .croma = 2, .largura_mbs = 80, .altura_mapas = 45, .corte = {0, 2, 0, 2}},
       Dimensoes{1276, 718}},
      {"entrelaçado: unidades de mapa de dois campos",
       {.altura_mapas = 34, .so_quadros = false, .corte = {0, 0, 0, 2}}, Dimensoes{1920, 1080}},
      {"baseline sem campos de croma", {.perfil = 66, .largura_mbs = 40, .altura_mapas = 23, .corte = {0, 0, 0, 4}},
       Dimensoes{640, 360}},
      {"lado de 16384 ainda vale", {.largura_mbs = 1024, .altura_mapas = 1}, Dimensoes{16384, 16}},
      {"lado acima de 16384", {.largura_mbs = 1025, .altura_mapas = 1}, std::nullopt},
      {"corte que come a imagem inteira", {.largura_mbs = 2, .altura_mapas = 2, .corte = {8, 8, 0, 0}},
       std::nullopt},
  };
  for (const auto& caso : casos) EXPECT_EQ(dimensoes_do_sps(escrever(caso.sps)), caso.esperado) << caso.nome;
}

TEST(DimensoesDoSps, NadaSemSpsOuComSpsCortadoOuComRuido) {
  const auto fluxo = testes::codificar_fluxo(1280, 720, 2);
  ASSERT_EQ(fluxo.size(), 2u);
  const auto feito_a_mao = escrever(Sps{.matriz = true, .tipo_poc = 1, .corte = {0, 0, 0, 4}});
  std::mt19937 gerador(20);
  std::vector<std::uint8_t> ruido(4096);
  for (auto& b : ruido) b = static_cast<std::uint8_t>(gerador() | 1);  // no start codes in it
  struct Caso {
    const char* nome;
    std::vector<std::uint8_t> unidade;
  };
  // Twelve bytes of the hand-made unit are five of start code and header plus seven of payload, so
  // reading runs out midway. The header-only case has just the profile byte and fails at the next
  // field.
  const Caso casos[] = {
      {"vazio", {}},
      {"delta sem SPS", fluxo[1].dados},
      {"SPS feito à mão cortado no meio", {feito_a_mao.begin(), feito_a_mao.begin() + 12}},
      {"só o cabeçalho do SPS", {0, 0, 1, 0x67, 100}},
      {"ruído", ruido},
  };
  for (const auto& caso : casos) EXPECT_EQ(dimensoes_do_sps(caso.unidade), std::nullopt) << caso.nome;
}

// Whatever follows an SPS header, the reader gives nothing or a bounded size.
TEST(DimensoesDoSps, SpsDeRuidoNuncaPassaDosLimites) {
  std::mt19937 gerador(7);
  for (int rodada = 0; rodada < 2000; ++rodada) {
    std::vector<std::uint8_t> unidade{0, 0, 0, 1, 0x67};
    const int n = 1 + static_cast<int>(gerador() % 64);
    for (int k = 0; k < n; ++k) unidade.push_back(static_cast<std::uint8_t>(gerador()));
    const auto d = dimensoes_do_sps(unidade);
    // Giving nothing is a valid outcome for noise; only the sizes that do come out are held to the
    // limits.
    if (!d) continue;
    EXPECT_GT(d->largura, 0u);
    EXPECT_GT(d->altura, 0u);
    EXPECT_LE(d->largura, 16384u);
    EXPECT_LE(d->altura, 16384u);
  }
}

}  // namespace
}  // namespace qor::video

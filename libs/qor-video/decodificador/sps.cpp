/*
 * Finds the first SPS in an Annex B unit, strips its emulation-prevention bytes and walks its bit
 * fields to work out the cropped picture size. Most fields have a variable length and some exist
 * only when earlier ones say so, so fields with no bearing on the size must still be read, in
 * order, to reach those that have one. Reads return an empty optional once the bytes run out, and
 * that ends the parse with no size. Nothing after the cropping fields is read.
 */
#include "qor-video/decodificador/sps.hpp"

#include <vector>

namespace qor::video {
namespace {

// Largest side in pixels after cropping, itself included: 16384 passes, 16385 does not.
constexpr std::uint64_t kLadoMaximo = 16384;

// The NAL payload without its header byte and with the emulation-prevention
// bytes (00 00 03 → 00 00) taken out.
std::vector<std::uint8_t> sem_bytes_de_emulacao(std::span<const std::uint8_t> nal) {
  std::vector<std::uint8_t> rbsp;
  rbsp.reserve(nal.size());
  int zeros = 0;
  for (std::uint8_t b : nal) {
    if (zeros >= 2 && b == 3) {
      // The dropped byte breaks the run of zeros, so 00 00 03 00 00 03 01 comes out as 00 00 00 00
      // 01.
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    rbsp.push_back(b);
  }
  return rbsp;
}

// The first NAL unit of type 7, without its header byte.
std::optional<std::span<const std::uint8_t>> primeiro_sps(std::span<const std::uint8_t> u) {
  // Gives the index just past the next 00 00 01, which is where a unit's header byte sits, or
  // nothing.
  auto proximo_inicio = [&](std::size_t de) -> std::optional<std::size_t> {
    for (std::size_t k = de; k + 3 <= u.size(); ++k)
      if (u[k] == 0 && u[k + 1] == 0 && u[k + 2] == 1) return k + 3;
    return std::nullopt;
  };
  auto inicio = proximo_inicio(0);
  while (inicio) {
    const auto seguinte = proximo_inicio(*inicio);
    // `seguinte` lies past its own start code, hence the three bytes back. The last unit runs to
    // the end of the buffer.
    std::size_t fim = seguinte ? *seguinte - 3 : u.size();
    // A four-byte start code leaves its first zero at the end of this unit.
    while (fim > *inicio && u[fim - 1] == 0 && seguinte) --fim;
    // The type is the low five bits of the header: 0x67 & 0x1F is 7. The length test comes first
    // because a start code at the very end has no header to read.
    if (fim > *inicio && (u[*inicio] & 0x1F) == 7) return u.subspan(*inicio + 1, fim - *inicio - 1);
    inicio = seguinte;
  }
  return std::nullopt;
}

// Reads bits from the most significant down. It only views the bytes, so their owner must outlive
// it.
class LeitorDeBits {
 public:
  explicit LeitorDeBits(std::span<const std::uint8_t> dados) : dados_(dados) {}

  std::optional<std::uint32_t> bit() {
    if (pos_ >= dados_.size() * 8) return std::nullopt;
    // Position 10, for example, is byte 1 shifted right by 5.
    const std::uint32_t b = (dados_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
    ++pos_;
    return b;
  }
  // Zero bits give 0 without a read, which `ue` relies on for its shortest code. `n` must not
  // exceed 32, or the first bits fall off the top.
  std::optional<std::uint32_t> bits(int n) {
    std::uint32_t v = 0;
    for (int k = 0; k < n; ++k) {
      const auto b = bit();
      if (!b) return std::nullopt;
      v = (v << 1) | *b;
    }
    return v;
  }
  // Exp-Golomb, unsigned: up to 31 leading zeros (values below 2^32 - 1).
  std::optional<std::uint32_t> ue() {
    int zeros = 0;
    for (;;) {
      const auto b = bit();
      if (!b) return std::nullopt;
      if (*b == 1) break;
      if (++zeros > 31) return std::nullopt;
    }
    const auto resto = bits(zeros);
    if (!resto) return std::nullopt;
    // The bits 00101 have two leading zeros and a rest of 01, so 4 - 1 + 1 = 4. With 31 zeros the
    // largest result is 2^32 - 2, which still fits.
    return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + *resto);
  }
  // Signed form of `ue`: codes 0, 1, 2, 3, 4 stand for 0, 1, -1, 2, -2, odd ones being positive.
  std::optional<std::int64_t> se() {
    const auto k = ue();
    if (!k) return std::nullopt;
    const std::int64_t v = (std::int64_t{*k} + 1) / 2;
    return (*k % 2 == 1) ? v : -v;
  }

 private:
  std::span<const std::uint8_t> dados_;
  std::size_t pos_ = 0;
};

// Profiles whose SPS carries the chroma, bit depth and scaling list fields. A wrong answer here
// would shift every later read.
bool perfil_com_croma(std::uint32_t perfil) {
  switch (perfil) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
      return true;
    default:
      return false;
  }
}

// Walks a scaling list without keeping it. The values must be followed because they decide how
// many deltas exist: once `proxima` reaches 0, no more are read. A first delta of -8 gives (8 - 8
// + 256) % 256 = 0 and ends the list after one code.
bool pular_lista_de_escala(LeitorDeBits& l, int tamanho) {
  std::int64_t ultima = 8;
  std::int64_t proxima = 8;
  for (int j = 0; j < tamanho; ++j) {
    if (proxima != 0) {
      const auto delta = l.se();
      if (!delta || *delta < -128 || *delta > 127) return false;
      proxima = (ultima + *delta + 256) % 256;
    }
    ultima = proxima == 0 ? ultima : proxima;
  }
  return true;
}

// Each step either reads its field or gives up: `QOR_LER` keeps the body flat.
#define QOR_LER(var, expr)      \
  const auto var##_ = (expr);   \
  if (!var##_) return std::nullopt; \
  const auto var = *var##_

std::optional<Dimensoes> ler_sps(LeitorDeBits& l) {
  QOR_LER(perfil, l.bits(8));
  QOR_LER(restricoes, l.bits(8));
  QOR_LER(nivel, l.bits(8));
  (void)restricoes;
  (void)nivel;
  QOR_LER(id, l.ue());
  if (id > 31) return std::nullopt;
  // What holds for profiles without the chroma fields: 4:2:0, planes together.
  std::uint32_t croma = 1;
  bool planos_separados = false;
  if (perfil_com_croma(perfil)) {
    QOR_LER(formato_de_croma, l.ue());
    if (formato_de_croma > 3) return std::nullopt;
    croma = formato_de_croma;
    if (croma == 3) {
      QOR_LER(separados, l.bit());
      planos_separados = separados == 1;
    }
    QOR_LER(profundidade_luma, l.ue());
    QOR_LER(profundidade_croma, l.ue());
    if (profundidade_luma > 6 || profundidade_croma > 6) return std::nullopt;
    QOR_LER(transformacao_sem_perda, l.bit());
    (void)transformacao_sem_perda;
    QOR_LER(matriz_presente, l.bit());
    if (matriz_presente) {
      // The first six lists have 16 entries and the others 64; 4:4:4 has four more of the large
      // ones.
      const int listas = croma != 3 ? 8 : 12;
      for (int i = 0; i < listas; ++i) {
        QOR_LER(lista_presente, l.bit());
        if (lista_presente && !pular_lista_de_escala(l, i < 6 ? 16 : 64)) return std::nullopt;
      }
    }
  }
  QOR_LER(log2_quadro, l.ue());
  if (log2_quadro > 12) return std::nullopt;
  QOR_LER(tipo_poc, l.ue());
  // The order count type decides which fields follow. Type 2 adds none, and type 1 adds a list
  // whose length is capped at 255, which bounds the loop.
  if (tipo_poc == 0) {
    QOR_LER(log2_poc, l.ue());
    if (log2_poc > 12) return std::nullopt;
  } else if (tipo_poc == 1) {
    QOR_LER(sempre_zero, l.bit());
    (void)sempre_zero;
    QOR_LER(desvio_nao_ref, l.se());
    QOR_LER(desvio_campos, l.se());
    (void)desvio_nao_ref;
    (void)desvio_campos;
    QOR_LER(ciclo, l.ue());
    if (ciclo > 255) return std::nullopt;
    for (std::uint32_t i = 0; i < ciclo; ++i) {
      QOR_LER(desvio, l.se());
      (void)desvio;
    }
  } else if (tipo_poc != 2) {
    return std::nullopt;
  }
  QOR_LER(referencias, l.ue());
  (void)referencias;
  QOR_LER(lacunas, l.bit());
  (void)lacunas;
  QOR_LER(largura_mbs, l.ue());
  QOR_LER(altura_mapas, l.ue());
  QOR_LER(so_quadros, l.bit());
  if (!so_quadros) {
    QOR_LER(adaptativo, l.bit());
    (void)adaptativo;
  }
  QOR_LER(direto_8x8, l.bit());
  (void)direto_8x8;
  QOR_LER(recorte, l.bit());
  std::uint64_t esquerda = 0, direita = 0, topo = 0, base = 0;
  if (recorte) {
    QOR_LER(e, l.ue());
    QOR_LER(d, l.ue());
    QOR_LER(t, l.ue());
    QOR_LER(b, l.ue());
    esquerda = e, direita = d, topo = t, base = b;
  }
  const std::uint64_t fator_campos = so_quadros ? 1 : 2;
  // Sizes are stored minus one in 16-pixel blocks: 119 gives 1920. The sum is done in 64 bits
  // because a field near 2^32 would wrap in 32.
  const std::uint64_t largura = (std::uint64_t{largura_mbs} + 1) * 16;
  const std::uint64_t altura = (std::uint64_t{altura_mapas} + 1) * 16 * fator_campos;
  // Cropping counts in chroma samples: 2 × 2 pixels for 4:2:0, 2 × 1 for
  // 4:2:2, single pixels for 4:4:4 and monochrome (times two down the side
  // for field pictures).
  const std::uint32_t tipo_de_croma = planos_separados ? 0 : croma;
  const std::uint64_t unidade_x = (tipo_de_croma == 1 || tipo_de_croma == 2) ? 2 : 1;
  // In 4:2:0 frames a bottom crop of 4 removes 8 rows, taking 1088 to 1080.
  const std::uint64_t unidade_y = (tipo_de_croma == 1 ? 2 : 1) * fator_campos;
  const std::uint64_t corte_x = unidade_x * (esquerda + direita);
  const std::uint64_t corte_y = unidade_y * (topo + base);
  // Must precede the unsigned subtractions, which would give zero or wrap. A 32-pixel width
  // cropped by 8 + 8 units of 2 loses all 32 and is refused.
  if (corte_x >= largura || corte_y >= altura) return std::nullopt;
  const std::uint64_t final_x = largura - corte_x;
  const std::uint64_t final_y = altura - corte_y;
  if (final_x > kLadoMaximo || final_y > kLadoMaximo) return std::nullopt;
  return Dimensoes{static_cast<std::uint32_t>(final_x), static_cast<std::uint32_t>(final_y)};
}

#undef QOR_LER

}  // namespace

std::optional<Dimensoes> dimensoes_do_sps(std::span<const std::uint8_t> unidade) {
  const auto sps = primeiro_sps(unidade);
  if (!sps) return std::nullopt;
  const auto rbsp = sem_bytes_de_emulacao(*sps);
  // The reader points into `rbsp`, which therefore stays a named local until parsing ends.
  LeitorDeBits leitor(rbsp);
  return ler_sps(leitor);
}

}  // namespace qor::video

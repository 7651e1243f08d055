#include "qor-transport/midia/midia_quic_formato.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace qor::transport {

namespace {

void por_u32(std::vector<std::uint8_t>& s, std::uint32_t v) {
  s.push_back(static_cast<std::uint8_t>(v >> 24));
  s.push_back(static_cast<std::uint8_t>(v >> 16));
  s.push_back(static_cast<std::uint8_t>(v >> 8));
  s.push_back(static_cast<std::uint8_t>(v));
}
void por_u16(std::vector<std::uint8_t>& s, std::uint16_t v) {
  s.push_back(static_cast<std::uint8_t>(v >> 8));
  s.push_back(static_cast<std::uint8_t>(v));
}
std::uint32_t ler_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t ler_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

BytesCompartilhados datagrama(const CabecalhoDeMidia& c, std::span<const std::uint8_t> carga) {
  std::vector<std::uint8_t> d;
  d.reserve(kTamanhoDoCabecalho + carga.size());
  escrever_cabecalho(c, d);
  d.insert(d.end(), carga.begin(), carga.end());
  return BytesCompartilhados(std::move(d));
}

}  // namespace

void escrever_cabecalho(const CabecalhoDeMidia& c, std::vector<std::uint8_t>& saida) {
  por_u32(saida, c.frame_id);
  por_u32(saida, c.carimbo);
  por_u16(saida, c.indice);
  por_u16(saida, c.quantidade);
  saida.push_back(c.flags);
  por_u32(saida, c.tamanho);
}

std::optional<CabecalhoDeMidia> ler_cabecalho(std::span<const std::uint8_t> b) {
  if (b.size() < kTamanhoDoCabecalho) return std::nullopt;
  const std::uint8_t* p = b.data();
  return CabecalhoDeMidia{ler_u32(p), ler_u32(p + 4), ler_u16(p + 8), ler_u16(p + 10), p[12], ler_u32(p + 13)};
}

std::size_t carga_por_datagrama(std::size_t max_datagrama) {
  return max_datagrama > kTamanhoDoCabecalho ? max_datagrama - kTamanhoDoCabecalho : 1;
}

std::size_t quantidade_de_fragmentos(std::size_t tamanho, std::size_t max_datagrama) {
  std::size_t p = carga_por_datagrama(max_datagrama);
  return (tamanho + p - 1) / p;
}

std::size_t custo_dos_fragmentos(std::size_t tamanho, std::size_t max_datagrama) {
  std::size_t n = quantidade_de_fragmentos(tamanho, max_datagrama);
  std::size_t custo = tamanho + n * kTamanhoDoCabecalho;
  if (n >= 2) custo += kTamanhoDoCabecalho + carga_por_datagrama(max_datagrama);
  return custo;
}

std::vector<Fragmento> fragmentar(std::uint32_t frame_id, std::uint32_t carimbo, std::uint8_t flags,
                                  std::span<const std::uint8_t> quadro, std::size_t max_datagrama) {
  std::vector<Fragmento> saida;
  const std::size_t l = quadro.size();
  const std::size_t p = carga_por_datagrama(max_datagrama);
  const std::size_t n = quantidade_de_fragmentos(l, max_datagrama);
  if (n == 0 || n > kMaximoDeFragmentos) return saida;
  saida.reserve(n + 1);
  std::vector<std::uint8_t> paridade(n >= 2 ? p : 0, 0);
  CabecalhoDeMidia c{frame_id, carimbo, 0, static_cast<std::uint16_t>(n), flags, static_cast<std::uint32_t>(l)};
  for (std::size_t i = 0; i < n; ++i) {
    auto pedaco = quadro.subspan(i * p, std::min(p, l - i * p));
    if (n >= 2)
      for (std::size_t j = 0; j < pedaco.size(); ++j) paridade[j] ^= pedaco[j];
    c.indice = static_cast<std::uint16_t>(i);
    saida.push_back({c.indice, datagrama(c, pedaco)});
  }
  if (n >= 2) {
    c.indice = static_cast<std::uint16_t>(n);
    c.flags = flags | FLAG_PARIDADE;
    saida.push_back({c.indice, datagrama(c, paridade)});
  }
  return saida;
}

std::uint64_t hash_do_quadro(std::span<const std::uint8_t> q) {
  constexpr std::uint64_t primo = 0x100000001b3ULL;
  const std::size_t l = q.size();
  const std::size_t passo = std::max<std::size_t>(l / 256, 1);
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < l; i += passo) h = (h ^ q[i]) * primo;
  return (h ^ static_cast<std::uint64_t>(l)) * primo;
}

std::string hash_em_texto(std::uint64_t hash) { return fmt::format("{:016x}", hash); }

std::uint32_t carimbo_em_ticks(std::chrono::nanoseconds tempo, double por_segundo) {
  auto segundos = std::chrono::duration_cast<std::chrono::seconds>(tempo);
  auto nanos = tempo - segundos;
  double ticks = (static_cast<double>(segundos.count()) + static_cast<double>(nanos.count()) / 1e9) * por_segundo;
  std::uint64_t inteiro;
  if (!(ticks > 0)) inteiro = 0;
  else if (ticks >= 18446744073709551616.0) inteiro = UINT64_MAX;
  else inteiro = static_cast<std::uint64_t>(ticks);
  return static_cast<std::uint32_t>(inteiro);
}

}  // namespace qor::transport

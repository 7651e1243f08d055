#include "qor-transport/midia/midia_quic_estatisticas.hpp"

#include <algorithm>
#include <chrono>

namespace qor::transport {

std::uint64_t micros_desde_o_inicio() {
  using Relogio = std::chrono::steady_clock;
  static const Relogio::time_point base = Relogio::now();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(Relogio::now() - base).count();
  // 0 stands for "no admission yet".
  return static_cast<std::uint64_t>(us) + 1;
}

void EstatisticasDaFila::admitido(std::uint64_t bytes, std::uint64_t agora_us) {
  constexpr auto r = std::memory_order_relaxed;
  quadros_enfileirados.fetch_add(1, r);
  bytes_enfileirados.fetch_add(bytes, r);
  std::uint64_t anterior = ultima_admissao_us.exchange(agora_us, r);
  if (anterior == 0 || agora_us <= anterior) return;
  std::uint64_t gap = agora_us - anterior;
  gap_total_us.fetch_add(gap, r);
  gap_contagem.fetch_add(1, r);
  std::uint64_t maximo = gap_maximo_us.load(r);
  while (gap > maximo && !gap_maximo_us.compare_exchange_weak(maximo, gap, r)) {
  }
  if (gap >= 100001) gaps_acima_100ms.fetch_add(1, r);
  if (gap >= 200001) gaps_acima_200ms.fetch_add(1, r);
  baldes_15ms[std::min<std::uint64_t>(gap / kLarguraDoBaldeUs, kBaldesDeGap - 1)].fetch_add(1, r);
}

RetratoDaAdmissao EstatisticasDaFila::tomar_admissao() {
  return {quadros_oferecidos.exchange(0), quadros_enfileirados.exchange(0), quadros_recusados.exchange(0),
          bytes_enfileirados.exchange(0)};
}

RetratoDosGaps EstatisticasDaFila::tomar_gaps() {
  RetratoDosGaps g{gap_contagem.exchange(0), gap_total_us.exchange(0), gap_maximo_us.exchange(0),
                   gaps_acima_100ms.exchange(0), gaps_acima_200ms.exchange(0), {}};
  for (std::size_t i = 0; i < kBaldesDeGap; ++i) g.baldes[i] = baldes_15ms[i].exchange(0);
  return g;
}

}  // namespace qor::transport

#pragma once
// What the video sender's admission to the datagram send queue looked like
// since the monitor last read it: frames offered, admitted and refused, bytes
// admitted, and the gaps between admissions. One per connection, shared by
// its video sender and its queue monitor; lock-free, so the sender never
// waits for the monitor, which reads each counter by swapping in 0.
#include <array>
#include <atomic>
#include <cstdint>

namespace qor::transport {

inline constexpr std::size_t kBaldesDeGap = 6;
inline constexpr std::uint64_t kLarguraDoBaldeUs = 15000;

// Microseconds since a process-wide base instant taken on first use; never 0.
std::uint64_t micros_desde_o_inicio();

struct RetratoDosGaps {
  std::uint64_t contagem = 0;
  std::uint64_t total_us = 0;
  std::uint64_t maximo_us = 0;
  std::uint64_t acima_100ms = 0;
  std::uint64_t acima_200ms = 0;
  std::array<std::uint64_t, kBaldesDeGap> baldes{};
};

struct RetratoDaAdmissao {
  std::uint64_t oferecidos = 0;
  std::uint64_t enfileirados = 0;
  std::uint64_t recusados = 0;
  std::uint64_t bytes = 0;
};

class EstatisticasDaFila {
 public:
  void oferecido() { quadros_oferecidos.fetch_add(1, std::memory_order_relaxed); }
  void recusado() { quadros_recusados.fetch_add(1, std::memory_order_relaxed); }
  // `agora_us` in the units of `micros_desde_o_inicio`.
  void admitido(std::uint64_t bytes, std::uint64_t agora_us);

  RetratoDaAdmissao tomar_admissao();
  RetratoDosGaps tomar_gaps();

  std::atomic<std::uint64_t> quadros_oferecidos{0};
  std::atomic<std::uint64_t> quadros_enfileirados{0};
  std::atomic<std::uint64_t> bytes_enfileirados{0};
  std::atomic<std::uint64_t> quadros_recusados{0};
  std::atomic<std::uint64_t> gap_contagem{0};
  std::atomic<std::uint64_t> gap_total_us{0};
  std::atomic<std::uint64_t> gap_maximo_us{0};
  std::atomic<std::uint64_t> gaps_acima_100ms{0};
  std::atomic<std::uint64_t> gaps_acima_200ms{0};
  std::array<std::atomic<std::uint64_t>, kBaldesDeGap> baldes_15ms{};
  std::atomic<std::uint64_t> ultima_admissao_us{0};
};

}  // namespace qor::transport

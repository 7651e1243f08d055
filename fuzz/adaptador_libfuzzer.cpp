// libFuzzer counts coverage in 8-bit counters that clang's instrumentation
// fills; g++ instead calls __sanitizer_cov_trace_pc at every block. This
// turns each call into a counter for the edge from the previous block (their
// addresses hashed into a fixed table), registered with libFuzzer as one
// module, with a table of stand-in addresses of the same size, which libFuzzer
// requires beside the counters.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* inicio, std::uint8_t* fim);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* inicio, const std::uintptr_t* fim);

namespace {

constexpr std::size_t kContadores = std::size_t{1} << 16;
alignas(64) std::uint8_t g_contadores[kContadores];
std::uintptr_t g_enderecos[2 * kContadores];
thread_local std::uintptr_t t_anterior = 0;

__attribute__((constructor)) void registrar() {
  for (std::size_t i = 0; i < kContadores; ++i) {
    g_enderecos[2 * i] = i + 1;
    g_enderecos[2 * i + 1] = 0;
  }
  __sanitizer_cov_8bit_counters_init(g_contadores, g_contadores + kContadores);
  __sanitizer_cov_pcs_init(g_enderecos, g_enderecos + 2 * kContadores);
}

}  // namespace

extern "C" void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  std::uintptr_t h = (pc * 0x9E3779B97F4A7C15ull) >> 40;
  std::size_t i = (h ^ t_anterior) & (kContadores - 1);
  t_anterior = h >> 1;
  ++g_contadores[i];
}

extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

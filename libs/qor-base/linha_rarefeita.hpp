#pragma once
// A line that can repeat without end (a flood, a lossy link, a slow
// consumer) is thinned: its first three occurrences, then every `cada`-th,
// logged with the running count. `n` counts from 1.
#include <cstdint>

namespace qor::log {

inline bool linha_rarefeita(std::uint64_t n, std::uint64_t cada) { return n < 4 || n % cada == 0; }

}  // namespace qor::log

#pragma once
// Peak live heap bytes, for benchmarks that report memory against their
// input. Linking memoria.cpp replaces the global operator new and delete.
#include <atomic>

namespace qor::bench {

long bytes_vivos();
// Starts a measurement; `pico_desde_inicio` gives the peak above the bytes
// live at the start.
void comecar_medida();
long pico_desde_inicio();

}  // namespace qor::bench

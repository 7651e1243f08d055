#include "memoria.hpp"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_vivos{0};
std::atomic<long> g_pico{0};
std::atomic<long> g_base{0};
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  long agora = g_vivos += static_cast<long>(malloc_usable_size(p));
  long pico = g_pico.load();
  while (agora > pico && !g_pico.compare_exchange_weak(pico, agora)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  g_vivos -= static_cast<long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace qor::bench {

long bytes_vivos() { return g_vivos; }

void comecar_medida() {
  g_base = g_vivos.load();
  g_pico = g_base.load();
}

long pico_desde_inicio() { return g_pico - g_base; }

}  // namespace qor::bench

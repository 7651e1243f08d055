// Counts the allocations made on the fake device's callback thread: the
// capture and playback callbacks must make none once the stream runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "qor-audio/dispositivo/camada_falsa.hpp"
#include "qor-audio/fluxo/fluxo_de_audio.hpp"

namespace {
std::atomic<std::thread::id> vigiada{};
std::atomic<std::size_t> alocacoes{0};

void* alocar(std::size_t n) {
  if (std::this_thread::get_id() == vigiada.load(std::memory_order_relaxed)) alocacoes.fetch_add(1);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return alocar(n); }
void* operator new[](std::size_t n) { return alocar(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qor::audio {
namespace {

TEST(CallbacksDeAudio, NaoAlocamNaThreadDoDevice) {
  auto s = SomFalso::criar({.mistura = FormatoDeStream{2, 48000, FormatoDeAmostra::F32}});
  {
    auto fonte = abrir_captura_de_audio(s->fabrica());
    ASSERT_TRUE(fonte);
    vigiada = s->thread_dos_callbacks();
    std::vector<std::byte> buffer(960 * sizeof(float));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(s->entregar(buffer));  // past the limit: the queue drops its oldest
    EXPECT_EQ(alocacoes.load(), 0u);
    vigiada = std::thread::id{};
  }
  auto saida = abrir_reproducao(s->fabrica());
  ASSERT_TRUE(saida);
  vigiada = s->thread_dos_callbacks();
  ASSERT_TRUE((*saida)->enfileirar({std::vector<std::int16_t>(1920, 3), 48000, 2}));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(s->pedir(960));  // drains, then silence
  EXPECT_EQ(alocacoes.load(), 0u);
  vigiada = std::thread::id{};
}

}  // namespace
}  // namespace qor::audio

// Our typed JSON reading and writing against nlohmann::json's parse and dump
// of the same bytes: an 8 MiB clipboard-like message (a byte array as
// numbers) and a small input message. The "pico_bytes" counter is the peak of
// live heap bytes during one decode, against the input's size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include <nlohmann/json.hpp>

#include "qor-json/tipos.hpp"

namespace {
std::atomic<long> g_vivos{0};
std::atomic<long> g_pico{0};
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

namespace bench {
struct Arquivo {
  std::string nome;
  std::vector<std::uint8_t> dados;
};
struct Mover {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
}  // namespace bench

template <>
struct qor::json::Registro<bench::Arquivo> {
  static constexpr std::string_view nome = "Arquivo";
  static constexpr auto campos = std::tuple{campo("nome", &bench::Arquivo::nome), campo("dados", &bench::Arquivo::dados)};
};
template <>
struct qor::json::Registro<bench::Mover> {
  static constexpr std::string_view nome = "Mover";
  static constexpr auto campos = std::tuple{campo("x", &bench::Mover::x), campo("y", &bench::Mover::y)};
};

namespace {

const std::string& mensagem_grande() {
  static const std::string texto = [] {
    bench::Arquivo a{"foto.png", {}};
    std::mt19937 gerador(7);
    std::string t;
    while (t.size() < 8 * 1024 * 1024 - 16) {
      a.dados.resize(a.dados.size() + 4096);
      for (std::size_t i = a.dados.size() - 4096; i < a.dados.size(); ++i) a.dados[i] = static_cast<std::uint8_t>(gerador());
      t = qor::json::escrever_texto(a);
    }
    return t;
  }();
  return texto;
}

const std::string kPequena = R"({"x":1234,"y":-56})";

void BM_ler_grande_nosso(benchmark::State& s) {
  const auto& t = mensagem_grande();
  long pico = 0;
  for (auto _ : s) {
    long antes = g_vivos;
    g_pico = antes;
    auto a = qor::json::ler_texto<bench::Arquivo>(t);
    benchmark::DoNotOptimize(a);
    pico = std::max(pico, g_pico.load() - antes);
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * t.size()));
  s.counters["pico_bytes"] = static_cast<double>(pico);
  s.counters["entrada_bytes"] = static_cast<double>(t.size());
}

void BM_ler_grande_nlohmann(benchmark::State& s) {
  const auto& t = mensagem_grande();
  long pico = 0;
  for (auto _ : s) {
    long antes = g_vivos;
    g_pico = antes;
    auto j = nlohmann::json::parse(t);
    benchmark::DoNotOptimize(j);
    pico = std::max(pico, g_pico.load() - antes);
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * t.size()));
  s.counters["pico_bytes"] = static_cast<double>(pico);
}

void BM_escrever_grande_nosso(benchmark::State& s) {
  auto a = *qor::json::ler_texto<bench::Arquivo>(mensagem_grande());
  for (auto _ : s) benchmark::DoNotOptimize(qor::json::escrever_texto(a));
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * mensagem_grande().size()));
}

void BM_escrever_grande_nlohmann(benchmark::State& s) {
  auto j = nlohmann::json::parse(mensagem_grande());
  for (auto _ : s) benchmark::DoNotOptimize(j.dump());
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * mensagem_grande().size()));
}

void BM_ler_pequena_nosso(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(qor::json::ler_texto<bench::Mover>(kPequena));
}

void BM_ler_pequena_nlohmann(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(nlohmann::json::parse(kPequena));
}

void BM_escrever_pequena_nosso(benchmark::State& s) {
  bench::Mover m{1234, -56};
  for (auto _ : s) benchmark::DoNotOptimize(qor::json::escrever_texto(m));
}

void BM_escrever_pequena_nlohmann(benchmark::State& s) {
  auto j = nlohmann::json::parse(kPequena);
  for (auto _ : s) benchmark::DoNotOptimize(j.dump());
}

}  // namespace

BENCHMARK(BM_ler_grande_nosso)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ler_grande_nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_escrever_grande_nosso)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_escrever_grande_nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ler_pequena_nosso);
BENCHMARK(BM_ler_pequena_nlohmann);
BENCHMARK(BM_escrever_pequena_nosso);
BENCHMARK(BM_escrever_pequena_nlohmann);

BENCHMARK_MAIN();

// Our typed JSON reading and writing against nlohmann::json's parse and dump
// of the same bytes: an 8 MiB clipboard-like message (a byte array as
// numbers) and a small input message. The "pico_bytes" counter is the peak of
// live heap bytes during one decode, against the input's size.
#include <benchmark/benchmark.h>

#include "memoria.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include <nlohmann/json.hpp>

#include "qor-json/tipos.hpp"


namespace amostra {
struct Arquivo {
  std::string nome;
  std::vector<std::uint8_t> dados;
};
struct Mover {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
}  // namespace amostra

template <>
struct qor::json::Registro<amostra::Arquivo> {
  static constexpr std::string_view nome = "Arquivo";
  static constexpr auto campos = std::tuple{campo("nome", &amostra::Arquivo::nome), campo("dados", &amostra::Arquivo::dados)};
};
template <>
struct qor::json::Registro<amostra::Mover> {
  static constexpr std::string_view nome = "Mover";
  static constexpr auto campos = std::tuple{campo("x", &amostra::Mover::x), campo("y", &amostra::Mover::y)};
};

namespace {

const std::string& mensagem_grande() {
  static const std::string texto = [] {
    amostra::Arquivo a{"foto.png", {}};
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
    qor::bench::comecar_medida();
    auto a = qor::json::ler_texto<amostra::Arquivo>(t);
    benchmark::DoNotOptimize(a);
    pico = std::max(pico, qor::bench::pico_desde_inicio());
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * t.size()));
  s.counters["pico_bytes"] = static_cast<double>(pico);
  s.counters["entrada_bytes"] = static_cast<double>(t.size());
}

void BM_ler_grande_nlohmann(benchmark::State& s) {
  const auto& t = mensagem_grande();
  long pico = 0;
  for (auto _ : s) {
    qor::bench::comecar_medida();
    auto j = nlohmann::json::parse(t);
    benchmark::DoNotOptimize(j);
    pico = std::max(pico, qor::bench::pico_desde_inicio());
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * t.size()));
  s.counters["pico_bytes"] = static_cast<double>(pico);
}

void BM_escrever_grande_nosso(benchmark::State& s) {
  auto a = *qor::json::ler_texto<amostra::Arquivo>(mensagem_grande());
  for (auto _ : s) benchmark::DoNotOptimize(qor::json::escrever_texto(a));
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * mensagem_grande().size()));
}

void BM_escrever_grande_nlohmann(benchmark::State& s) {
  auto j = nlohmann::json::parse(mensagem_grande());
  for (auto _ : s) benchmark::DoNotOptimize(j.dump());
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * mensagem_grande().size()));
}

void BM_ler_pequena_nosso(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(qor::json::ler_texto<amostra::Mover>(kPequena));
}

void BM_ler_pequena_nlohmann(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(nlohmann::json::parse(kPequena));
}

void BM_escrever_pequena_nosso(benchmark::State& s) {
  amostra::Mover m{1234, -56};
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

// One file through the whole transfer engine in one process and one file
// system: Remetente::proxima → Controle::codificar → Controle::decodificar →
// Receptor::ao_receber → gravar, beside two baselines over the same file in
// the same run: a plain copy in 16 KiB reads and writes, and the SHA-256 of
// the file alone (OpenSSL EVP, what both ends pay once each). Aim: at least
// 300 MB/s end to end, and the same peak heap (within a few blocks) for
// 64 MiB and 1 GiB: the engine holds one block, never the file.
// "pico_heap_bytes" is the peak of live heap bytes during one transfer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <vector>

#include "memoria.hpp"
#include "qor-control/controle.hpp"
#include "qor-files/receptor.hpp"
#include "qor-files/remetente.hpp"
#include "qor-files/resumo.hpp"

namespace {

namespace fs = std::filesystem;
using qor::control::Controle;
using namespace qor::files;

struct Pastas {
  fs::path raiz;
  Pastas() {
    std::string modelo = (fs::temp_directory_path() / "qor-bench-files-XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) std::abort();
    raiz = modelo;
    fs::create_directory(raiz / "destino");
  }
  ~Pastas() { fs::remove_all(raiz); }
};

Pastas& pastas() {
  static Pastas p;
  return p;
}

// The source file of `bytes` bytes, written once per run.
const fs::path& arquivo(std::int64_t bytes) {
  static std::map<std::int64_t, fs::path> feitos;
  auto& caminho = feitos[bytes];
  if (caminho.empty()) {
    caminho = pastas().raiz / ("origem-" + std::to_string(bytes) + ".bin");
    int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::uint8_t> bloco(1 << 20);
    std::uint32_t x = 2463534242u;
    for (std::int64_t feito = 0; feito < bytes; feito += static_cast<std::int64_t>(bloco.size())) {
      for (auto& c : bloco) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<std::uint8_t>(x);
      }
      if (!escrever_tudo(fd, bloco)) std::abort();
    }
    ::close(fd);
  }
  return caminho;
}

void transferencia(benchmark::State& s) {
  const auto& origem = arquivo(s.range(0));
  auto destino = pastas().raiz / "destino";
  double pico = 0;
  for (auto _ : s) {
    qor::bench::comecar_medida();
    auto remetente = Remetente::de_arquivo(TransferId{1}, origem);
    auto receptor = Receptor::novo(destino, ~std::uint64_t{0}, false, PoliticaDeNomeExistente::Sobrescrever);
    auto ida_e_volta = [](Mensagem m) {
      auto texto = Controle{Controle::Arquivo{std::move(m)}}.codificar();
      auto lido = Controle::decodificar(*texto);
      return std::get<Controle::Arquivo>(std::move(lido->v)).mensagem;
    };
    auto resposta = receptor.ao_receber(ida_e_volta(remetente->oferta()));
    (void)remetente->ao_receber(ida_e_volta(**resposta));
    while (auto m = remetente->proxima()) {
      auto r = receptor.ao_receber(ida_e_volta(std::move(*m)));
      if (!r) {
        s.SkipWithError(r.error().texto().c_str());
        return;
      }
    }
    auto final = receptor.gravar();
    if (!final) {
      s.SkipWithError(final.error().texto().c_str());
      return;
    }
    pico = std::max(pico, static_cast<double>(qor::bench::pico_desde_inicio()));
    s.PauseTiming();
    fs::remove(*final);
    s.ResumeTiming();
  }
  s.SetBytesProcessed(s.iterations() * s.range(0));
  s.counters["pico_heap_bytes"] = pico;
}
BENCHMARK(transferencia)->Arg(64 << 20)->Arg(std::int64_t{1} << 30)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void copia_simples_16k(benchmark::State& s) {
  const auto& origem = arquivo(s.range(0));
  auto destino = pastas().raiz / "destino" / "copia.bin";
  std::vector<std::uint8_t> bloco(16384);
  for (auto _ : s) {
    int de = ::open(origem.c_str(), O_RDONLY | O_CLOEXEC);
    int para = ::open(destino.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (;;) {
      ssize_t n = ::read(de, bloco.data(), bloco.size());
      if (n <= 0) break;
      if (!escrever_tudo(para, std::span(bloco.data(), static_cast<std::size_t>(n)))) std::abort();
    }
    ::close(de);
    ::close(para);
    s.PauseTiming();
    fs::remove(destino);
    s.ResumeTiming();
  }
  s.SetBytesProcessed(s.iterations() * s.range(0));
}
BENCHMARK(copia_simples_16k)->Arg(64 << 20)->Arg(std::int64_t{1} << 30)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void sha256_do_arquivo(benchmark::State& s) {
  const auto& origem = arquivo(s.range(0));
  std::vector<std::uint8_t> bloco(16384);
  for (auto _ : s) {
    int de = ::open(origem.c_str(), O_RDONLY | O_CLOEXEC);
    Resumo r;
    for (;;) {
      ssize_t n = ::read(de, bloco.data(), bloco.size());
      if (n <= 0) break;
      r.atualizar(std::span(bloco.data(), static_cast<std::size_t>(n)));
    }
    ::close(de);
    benchmark::DoNotOptimize(r.finalizar());
  }
  s.SetBytesProcessed(s.iterations() * s.range(0));
}
BENCHMARK(sha256_do_arquivo)->Arg(64 << 20)->Arg(std::int64_t{1} << 30)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Reading a staged 256 MiB file through the clipboard stream, with 64 KiB
// buffers, beside plain read(2) of the same file in the same run (the
// baseline): the stream should keep at least 90 % of the plain rate.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qor-host/clipboard_fluxo/fluxo_de_arquivo.hpp"

namespace {

constexpr std::uint64_t kTamanho = 256ull * 1024 * 1024;
constexpr std::size_t kBuffer = 64 * 1024;

const std::filesystem::path& arquivo() {
  static const std::filesystem::path caminho = [] {
    std::string modelo = (std::filesystem::temp_directory_path() / "qor-bench-fluxo-XXXXXX").string();
    int fd = ::mkstemp(modelo.data());
    std::vector<char> bloco(kBuffer, 'z');
    for (std::uint64_t feito = 0; feito < kTamanho; feito += kBuffer)
      if (::write(fd, bloco.data(), bloco.size()) != static_cast<ssize_t>(bloco.size())) std::abort();
    ::close(fd);
    std::atexit([] { std::filesystem::remove(arquivo()); });
    return std::filesystem::path(modelo);
  }();
  return caminho;
}

void BM_ReadPuroBaseline(benchmark::State& state) {
  std::vector<char> buf(kBuffer);
  for (auto _ : state) {
    int fd = ::open(arquivo().c_str(), O_RDONLY);
    std::uint64_t total = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<std::uint64_t>(n);
    ::close(fd);
    if (total != kTamanho) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTamanho));
}
BENCHMARK(BM_ReadPuroBaseline)->Unit(benchmark::kMillisecond);

void BM_FluxoDeArquivoRead(benchmark::State& state) {
  std::vector<char> buf(kBuffer);
  for (auto _ : state) {
    auto conteudo = qor::host::ConteudoVirtual::novo();
    conteudo->completo(arquivo(), kTamanho);
    auto fluxo = qor::host::FluxoDeArquivo::novo(conteudo);
    std::uint64_t total = 0;
    for (std::uint32_t n = 0;; total += n) {
      if (fluxo->Read(buf.data(), kBuffer, &n) < 0) state.SkipWithError("read failed");
      if (n == 0) break;
    }
    if (total != kTamanho) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTamanho));
}
BENCHMARK(BM_FluxoDeArquivoRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The control codec on its hottest message (a mouse move, aim: under 1 µs
// each way) and on its largest (a clipboard of files near the 8 MiB cap, aim:
// at least 150 MB/s decoding, peak memory under 3× the message). The
// "pico_sobre_mensagem" counter is the peak of live heap bytes during one
// decode, over the message's size; the message's own buffer is not counted.
#include <benchmark/benchmark.h>

#include "memoria.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#include "qor-control/controle.hpp"


namespace {

using qor::control::ClipboardConteudo;
using qor::control::ClipboardMensagem;
using qor::control::Controle;

Controle movimento() { return Controle{Controle::Entrada{{qor::proto::InputEvent::MouseMove{1843, -1020}}}}; }

Controle clipboard_grande() {
  ClipboardMensagem m{9, {ClipboardConteudo::Arquivos{{{"grande.bin", {}}}}}};
  auto& bytes = std::get<ClipboardConteudo::Arquivos>(m.conteudo.v).arquivos[0].dados;
  std::uint32_t x = 12345;
  for (;;) {
    x = x * 1103515245 + 12345;
    bytes.push_back(static_cast<std::uint8_t>(x >> 16));
    // Random bytes take 3.6 characters each on average; stop just under the cap.
    if (bytes.size() % 4096 == 0 && bytes.size() * 37 / 10 > qor::control::kTetoDaMensagem) break;
  }
  Controle c{Controle::Clipboard{std::move(m)}};
  while (c.codificar()->size() > qor::control::kTetoDaMensagem) {
    auto& d = std::get<ClipboardConteudo::Arquivos>(std::get<Controle::Clipboard>(c.v).mensagem.conteudo.v).arquivos[0].dados;
    d.resize(d.size() - 4096);
  }
  return c;
}

void codificar_movimento(benchmark::State& s) {
  auto c = movimento();
  for (auto _ : s) benchmark::DoNotOptimize(c.codificar());
}
BENCHMARK(codificar_movimento);

void decodificar_movimento(benchmark::State& s) {
  auto texto = *movimento().codificar();
  for (auto _ : s) benchmark::DoNotOptimize(Controle::decodificar(texto));
}
BENCHMARK(decodificar_movimento);

void codificar_clipboard_8mib(benchmark::State& s) {
  auto c = clipboard_grande();
  std::size_t n = 0;
  for (auto _ : s) {
    auto texto = c.codificar();
    n = texto->size();
    benchmark::DoNotOptimize(texto);
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * n));
}
BENCHMARK(codificar_clipboard_8mib)->Unit(benchmark::kMillisecond);

void decodificar_clipboard_8mib(benchmark::State& s) {
  auto texto = *clipboard_grande().codificar();
  double pico = 0;
  for (auto _ : s) {
    qor::bench::comecar_medida();
    auto lida = Controle::decodificar(texto);
    pico = std::max(pico, static_cast<double>(qor::bench::pico_desde_inicio()));
    benchmark::DoNotOptimize(lida);
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * texto.size()));
  s.counters["mensagem_bytes"] = static_cast<double>(texto.size());
  s.counters["pico_sobre_mensagem"] = pico / static_cast<double>(texto.size());
}
BENCHMARK(decodificar_clipboard_8mib)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

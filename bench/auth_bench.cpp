// The CPU cost of one full key exchange (both sides, from a ready secret) and
// of the Argon2id derivation that a typed password adds before it.
#include <benchmark/benchmark.h>

#include <array>

#include "qor-auth/handshake.hpp"

namespace {

using namespace qor::auth;

// Both sides are handed an equal context, as each call returns the same values. It is rebuilt
// inside the timed loop, twice per iteration, so that small cost is part of the figure.
ContextoHandshake contexto() {
  return {7, *qor::proto::PeerId::novo(123456789), *qor::proto::PeerId::novo(987654321),
          "sha-256 00:01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f:10:11:12:13:14:15:16:17:18:19:1a:1b:1c:1d:1e:1f",
          "sha-256 e0:e1:e2:e3:e4:e5:e6:e7:e8:e9:ea:eb:ec:ed:ee:ef:f0:f1:f2:f3:f4:f5:f6:f7:f8:f9:fa:fb:fc:fd:fe:ff"};
}

// Runs both ends in one thread with no transport. The messages cross by hand: a, from the viewer,
// goes to the host and b to the viewer, then each end checks the confirmation the other produced.
void BM_par_de_handshakes(benchmark::State& estado) {
  std::array<std::uint8_t, 32> bytes{};
  bytes.fill(7);
  qor::proto::SegredoPake segredo{std::span<const std::uint8_t, 32>(bytes)};
  for (auto _ : estado) {
    auto [viewer, a] = Handshake::iniciar_com_segredo(PapelDaConexao::Offerer, segredo, contexto());
    auto [host, b] = Handshake::iniciar_com_segredo(PapelDaConexao::Answerer, segredo, contexto());
    auto cv = viewer.receber_spake(b);
    auto ch = host.receber_spake(a);
    auto kv = viewer.receber_confirmacao(*ch);
    auto kh = host.receber_confirmacao(*cv);
    if (!kv || !kh) estado.SkipWithError("o handshake falhou");
    benchmark::DoNotOptimize(kv->bytes().data());
  }
}
// CPU time is taken for the whole process, so work done on other threads would count as well.
BENCHMARK(BM_par_de_handshakes)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The password is parsed once, outside the loop, so only the derivation is timed.
void BM_segredo_da_senha(benchmark::State& estado) {
  auto senha = qor::proto::SessionPassword::from_user_input("abc-d3f4g");
  auto host = *qor::proto::PeerId::novo(987654321);
  for (auto _ : estado) {
    auto s = segredo_da_senha(senha, host);
    benchmark::DoNotOptimize(s.bytes().data());
  }
}
BENCHMARK(BM_segredo_da_senha)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

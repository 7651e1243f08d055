// Host input injection.
// - laco_de_entrada/N: N key events applied by the input thread's loop
//   (queue, apply, held-key bookkeeping, cost accounting) over an injector
//   that does nothing; beside it, in the same run, the baseline
//   canal_sozinho/N: the same N messages through the queue alone.
// - colapso_de_movimentos/N: N queued absolute moves merged into one.
// - tecla_xtest: one key press and release through the whole back end
//   (records, sending path, XTest, concluir) on a private Xvfb; baseline
//   xtest_direto: the same two XTest calls and XFlush on a bare connection.
// - texto_xtest: a 20-character text with one character no key carries.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>
#include <optional>

#include "qor-input/laco_de_entrada.hpp"
#include "qor-input/registros/injetor_de_registros.hpp"
#include "qor-input/x11/injetor_x11.hpp"
#include "qor-x11/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace {

using namespace qor::input;
using E = qor::proto::InputEvent;

class InjetorMudo final : public Injetor {
 public:
  ResultadoDeEntrada mover_mouse(std::int32_t, std::int32_t) override { return {}; }
  ResultadoDeEntrada mover_mouse_relativo(std::int32_t, std::int32_t) override { return {}; }
  ResultadoDeEntrada botao_mouse(MouseButton, bool) override { return {}; }
  ResultadoDeEntrada rolar(std::int32_t, std::int32_t) override { return {}; }
  bool digita_texto() override { return true; }
  ResultadoDeEntrada tecla(Key, bool) override { return {}; }
  ResultadoDeEntrada texto(std::string_view) override { return {}; }
  ResultadoDeEntrada concluir() override { return {}; }
};

MensagemDeEntrada tecla(std::int64_t i) { return {MensagemDeEntrada::Evento{E{E::Key{Key::KeyA, i % 2 == 0}}}}; }

// N messages made by `msg`, queued and closed, then applied by the loop.
template <class F>
void pelo_laco(benchmark::State& s, F msg) {
  auto n = s.range(0);
  for (auto _ : s) {
    auto [tx, rx] = qor::criar_canal_entre_threads<MensagemDeEntrada>();
    for (std::int64_t i = 0; i < n; ++i) tx.tentar_enviar(msg(i));
    { auto fechado = std::move(tx); }
    ContadoresDeEntrada c;
    qor::input::laco_de_entrada(std::make_unique<InjetorMudo>(), *Mapeamento::novo(1920, 1080, 1920, 1080, 0, 0),
                                std::move(rx), c);
    benchmark::DoNotOptimize(c);
  }
  s.SetItemsProcessed(s.iterations() * n);
}

void laco_de_entrada(benchmark::State& s) { pelo_laco(s, tecla); }
BENCHMARK(laco_de_entrada)->Arg(1000);

void canal_sozinho(benchmark::State& s) {
  auto n = s.range(0);
  for (auto _ : s) {
    auto [tx, rx] = qor::criar_canal_entre_threads<MensagemDeEntrada>();
    for (std::int64_t i = 0; i < n; ++i) tx.tentar_enviar(tecla(i));
    { auto fechado = std::move(tx); }
    while (auto m = rx.receber_bloqueando()) benchmark::DoNotOptimize(m);
  }
  s.SetItemsProcessed(s.iterations() * n);
}
BENCHMARK(canal_sozinho)->Arg(1000);

void colapso_de_movimentos(benchmark::State& s) {
  pelo_laco(s, [](std::int64_t i) {
    auto p = static_cast<std::int32_t>(i);
    return MensagemDeEntrada{MensagemDeEntrada::Evento{E{E::MouseMove{p, p}}}};
  });
}
BENCHMARK(colapso_de_movimentos)->Arg(1000);

qor::x11::teste::Xvfb* servidor() {
  static auto xvfb = qor::x11::teste::Xvfb::iniciar();
  return xvfb ? &*xvfb : nullptr;
}

std::unique_ptr<InjetorDeRegistros> injetor_no_xvfb() {
  auto* x = servidor();
  if (!x) return nullptr;
  auto i = InjetorX11::abrir(x->nome());
  if (!i) return nullptr;
  auto r = InjetorDeRegistros::criar(std::move(*i));
  return r ? std::move(*r) : nullptr;
}

void tecla_xtest(benchmark::State& s) {
  auto injetor = injetor_no_xvfb();
  if (!injetor) return s.SkipWithError("Xvfb não partiu");
  for (auto _ : s) {
    bool ok = injetor->tecla(Key::KeyA, true) && injetor->tecla(Key::KeyA, false) && injetor->concluir();
    if (!ok) return s.SkipWithError("injeção falhou");
  }
  s.SetItemsProcessed(s.iterations() * 2);
}
BENCHMARK(tecla_xtest);

void xtest_direto(benchmark::State& s) {
  auto* x = servidor();
  if (!x) return s.SkipWithError("Xvfb não partiu");
  auto c = qor::x11::Conexao::abrir(x->nome());
  if (!c) return s.SkipWithError("sem conexão");
  Display* d = c->display();
  KeyCode kc = XKeysymToKeycode(d, 'a');
  for (auto _ : s) {
    XTestFakeKeyEvent(d, kc, True, CurrentTime);
    XTestFakeKeyEvent(d, kc, False, CurrentTime);
    XFlush(d);
  }
  XSync(d, False);
  s.SetItemsProcessed(s.iterations() * 2);
}
BENCHMARK(xtest_direto);

void texto_xtest(benchmark::State& s) {
  auto injetor = injetor_no_xvfb();
  if (!injetor) return s.SkipWithError("Xvfb não partiu");
  for (auto _ : s) {
    bool ok = injetor->texto("Olá, mundo! 1234 ação") && injetor->concluir();
    if (!ok) return s.SkipWithError("injeção falhou");
  }
}
BENCHMARK(texto_xtest);

}  // namespace

BENCHMARK_MAIN();

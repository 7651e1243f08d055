// Sound from one machine's speakers to another's, end to end, on two private
// PulseAudio daemons (host side, viewer side). Onsets (20 ms of a 1 kHz tone
// after 230 ms of silence) are played into the host's sink; the host side
// captures its sink's monitor, builds 20 ms blocks, encodes them as Opus and
// hands the packets over an in-memory link to the viewer side, which decodes
// and plays them into the viewer's sink. Each onset's arrival is timed on both
// monitors: on the host's own monitor it is PulseAudio's floor (writing into
// a sink and reading its monitor back), on the viewer's it is the whole path.
//
// Printed: the median and 95th percentile of both over 50 onsets (the whole
// path crosses two sinks and their monitors, so twice the floor is the part
// of PulseAudio in it), and the CPU
// time of the host side (capture thread, block builder, encoder) and of the
// viewer side (decoder, playback queue) per second of sound, beside Opus's own
// encode plus decode of the same amount of sound.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "qor-audio/dispositivo/pulse/camada_pulse.hpp"
#include "qor-audio/fluxo/fluxo_de_audio.hpp"
#include "qor-audio/opus.hpp"
#include "qor-audio/testes/pulse_privado.hpp"
#include "qor-audio/testes/tom.hpp"

namespace {

using namespace qor::audio;
using Relogio = std::chrono::steady_clock;

constexpr int kAquecimento = 8;
constexpr int kOnsets = 50;
constexpr int kPeriodoMs = 250;
constexpr float kLimiar = 0.12f;  // about 4,000 of 32,768

double cpu_da_thread() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times each onset on a sink's monitor, from the device layer's callback.
class Monitor {
 public:
  explicit Monitor(const std::string& servidor) : camada_(fabrica_pulse(servidor)()) {
    chegadas_.reserve(1000);
    dispositivo_ = camada_->dispositivo_de_saida_padrao();
    if (!dispositivo_) return;
    auto s = dispositivo_->construir_loopback(
        {2, 48000, FormatoDeAmostra::F32},
        [this](const std::byte* d, std::size_t n) { ver(reinterpret_cast<const float*>(d), n); },
        [](std::string_view) {});
    if (s && (*s)->iniciar()) stream_ = std::move(*s);
  }
  bool ok() const { return stream_ != nullptr; }
  std::vector<Relogio::time_point> chegadas() {
    std::lock_guard g(m_);
    return chegadas_;
  }

 private:
  void ver(const float* x, std::size_t n) {
    const auto agora = Relogio::now();
    for (std::size_t i = 0; i < n; i += 2) {
      if (std::fabs(x[i]) > kLimiar) {
        if (quietos_ >= 48000 / 10) {
          std::lock_guard g(m_);
          if (chegadas_.size() < chegadas_.capacity()) chegadas_.push_back(agora);
        }
        quietos_ = 0;
      } else {
        ++quietos_;
      }
    }
  }
  std::unique_ptr<CamadaDeAudio> camada_;
  std::unique_ptr<DispositivoDeSaida> dispositivo_;
  std::unique_ptr<StreamDeAudio> stream_;
  std::mutex m_;
  std::vector<Relogio::time_point> chegadas_;
  std::size_t quietos_ = 0;
};

// Packets from the host side to the viewer side.
class Ligacao {
 public:
  void enviar(std::vector<std::uint8_t> p) {
    {
      std::lock_guard g(m_);
      fila_.push_back(std::move(p));
    }
    cv_.notify_one();
  }
  bool receber(std::vector<std::uint8_t>& p) {
    std::unique_lock g(m_);
    cv_.wait(g, [&] { return !fila_.empty() || fim_; });
    if (fila_.empty()) return false;
    p = std::move(fila_.front());
    fila_.pop_front();
    return true;
  }
  void encerrar() {
    {
      std::lock_guard g(m_);
      fim_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::vector<std::uint8_t>> fila_;
  bool fim_ = false;
};

struct Percentis {
  double mediana = 0, p95 = 0;
  std::size_t n = 0;
};

// Each onset's delay to its first arrival on a monitor within one period.
Percentis atrasos(const std::vector<Relogio::time_point>& escritos, const std::vector<Relogio::time_point>& chegadas) {
  std::vector<double> ms;
  for (std::size_t k = kAquecimento; k < escritos.size(); ++k) {
    const auto w = escritos[k];
    auto it = std::find_if(chegadas.begin(), chegadas.end(), [&](auto c) { return c >= w; });
    if (it != chegadas.end() && *it - w < std::chrono::milliseconds(kPeriodoMs))
      ms.push_back(std::chrono::duration<double, std::milli>(*it - w).count());
  }
  Percentis p;
  p.n = ms.size();
  if (ms.empty()) return p;
  std::sort(ms.begin(), ms.end());
  p.mediana = ms[ms.size() / 2];
  p.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  return p;
}

double opus_sozinho_ms_por_segundo() {
  auto e = EncoderOpus::novo(96000);
  auto d = DecoderOpus::novo();
  if (!e || !d) return -1;
  const auto tom = testes::tom(48000, 1000, 16000, 20);
  const BlocoAudio b{tom, 48000, 2};
  constexpr int kBlocos = 1500;  // 30 s of sound
  const double t0 = cpu_da_thread();
  for (int i = 0; i < kBlocos; ++i) {
    auto p = e->codificar(b);
    if (!p || !d->decodificar(p->dados)) return -1;
  }
  return (cpu_da_thread() - t0) * 1000.0 / (kBlocos * 0.02);
}

// Plays 100 ms of silence and waits until the sink has taken it.
bool aquecer(SaidaAudio& s) {
  for (int i = 0; i < 5; ++i) (void)s.enfileirar({std::vector<std::int16_t>(1920, 0), 48000, 2});
  const auto prazo = Relogio::now() + std::chrono::seconds(10);
  while (estado_do_fluxo(s).na_fila > 0)
    if (Relogio::now() > prazo)
      return false;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return true;
}

}  // namespace

int main() {
  auto host = testes::PulsePrivado::iniciar();
  auto viewer = testes::PulsePrivado::iniciar();
  if (!host || !viewer) {
    std::fprintf(stderr, "PulseAudio privado: %s\n", (!host ? host.error() : viewer.error()).c_str());
    return 1;
  }
  Monitor monitor_host((*host)->servidor());
  Monitor monitor_viewer((*viewer)->servidor());
  auto gerador = abrir_reproducao(fabrica_pulse((*host)->servidor()));
  auto saida = abrir_reproducao(fabrica_pulse((*viewer)->servidor()));
  if (!monitor_host.ok() || !monitor_viewer.ok() || !saida || !gerador) {
    std::fprintf(stderr, "não foi possível abrir os streams de áudio\n");
    return 1;
  }
  // A new stream on a fresh null sink waits up to 2 s before the sink
  // follows its latency (a sound card starts at once): until both outputs
  // play, the host side would hand the viewer's queue silence it keeps ahead
  // of every onset, since playback never catches up.
  if (!aquecer(**saida) || !aquecer(**gerador)) {
    std::fprintf(stderr, "o sink não começou a tocar\n");
    return 1;
  }
  auto fonte = abrir_captura_de_audio(fabrica_pulse((*host)->servidor()));
  if (!fonte) {
    std::fprintf(stderr, "%s\n", fonte.error().texto().c_str());
    return 1;
  }

  Ligacao ligacao;
  std::atomic<bool> fim{false};
  double cpu_host = 0, cpu_viewer = 0;
  std::atomic<long> blocos{0};
  std::thread lado_host([&] {
    auto e = EncoderOpus::novo(96000);
    const double t0 = cpu_da_thread();
    while (!fim.load()) {
      auto b = (*fonte)->proximo_bloco();
      if (!b) break;
      if (auto p = e->codificar(*b)) ligacao.enviar(std::move(p->dados));
      ++blocos;
    }
    cpu_host = cpu_da_thread() - t0;
    ligacao.encerrar();
  });
  std::thread lado_viewer([&] {
    auto d = DecoderOpus::novo();
    const double t0 = cpu_da_thread();
    std::vector<std::uint8_t> p;
    while (ligacao.receber(p))
      if (auto b = d->decodificar(p)) (void)(*saida)->enfileirar(*b);
    cpu_viewer = cpu_da_thread() - t0;
  });

  // The generator keeps about 20 ms queued on the host's sink, 10 ms at a
  // time, an onset every period.
  const auto silencio = std::vector<std::int16_t>(960, 0);
  const auto rajada = testes::tom(48000, 1000, 16000, 10);
  std::vector<Relogio::time_point> escritos;
  const int trechos_por_periodo = kPeriodoMs / 10;
  for (int t = 0; t < (kAquecimento + kOnsets) * trechos_por_periodo + 2 * trechos_por_periodo;) {
    if (estado_do_fluxo(**gerador).na_fila >= 1920) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const int no_periodo = t % trechos_por_periodo;
    const bool onset = no_periodo < 2 && t / trechos_por_periodo < kAquecimento + kOnsets;
    if (onset && no_periodo == 0) escritos.push_back(Relogio::now());
    // The generator's own rate is the sink's 48 kHz: blocks pass unchanged.
    (void)(*gerador)->enfileirar({onset ? rajada : silencio, 48000, 2});
    ++t;
  }
  const auto fila_final = estado_do_fluxo(**saida).na_fila;
  fim = true;
  lado_host.join();
  lado_viewer.join();

  const auto piso = atrasos(escritos, monitor_host.chegadas());
  const auto total = atrasos(escritos, monitor_viewer.chegadas());
  const double segundos = static_cast<double>(blocos.load()) * 0.02;
  std::printf("onsets medidos: %d (após %d de aquecimento)\n", kOnsets, kAquecimento);
  std::printf("piso do PulseAudio (sink do host -> seu monitor): mediana %.1f ms, p95 %.1f ms (%zu onsets)\n",
              piso.mediana, piso.p95, piso.n);
  std::printf("captura -> bloco -> Opus -> ligação -> decode -> reprodução: mediana %.1f ms, p95 %.1f ms (%zu onsets)\n",
              total.mediana, total.p95, total.n);
  std::printf("o caminho passa por dois sinks e seus monitores: 2 x piso = %.1f ms; acima disso, %.1f ms\n",
              2 * piso.mediana, total.mediana - 2 * piso.mediana);
  std::printf("fila de reprodução do viewer ao fim: %.1f ms de som\n", static_cast<double>(fila_final) / 96.0);
  std::printf("CPU por segundo de som: host %.2f ms, viewer %.2f ms, juntos %.2f ms (%.1f s de som)\n",
              cpu_host * 1000 / segundos, cpu_viewer * 1000 / segundos, (cpu_host + cpu_viewer) * 1000 / segundos,
              segundos);
  std::printf("Opus sozinho (encode + decode) por segundo de som: %.2f ms\n", opus_sozinho_ms_por_segundo());
  return piso.n == 0 || total.n == 0 ? 1 : 0;
}

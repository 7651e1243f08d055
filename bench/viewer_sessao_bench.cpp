// One input event through a running viewer session round: from the tab's
// `input_rx` to its bytes on the control channel (an in-memory pair, so the
// network is left out), beside one hop through a bare channel of the base
// library (a task takes the value off one channel and puts it on another)
// measured in the same run, on the same runtime of two threads.
//
// Printed: median and 99th percentile of each over 5,000 events, after 200
// of warm-up. Aim: the session's median under 50 µs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "qor-audio/dispositivo/camada_falsa.hpp"
#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-viewer/sessao/laco_da_sessao.hpp"
#include "qor-viewer/testes/canal_em_memoria.hpp"
#include "qor-viewer/testes/sinalizacao_sem_servidor.hpp"

namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using namespace qor;
using namespace qor::viewer;
using Relogio = std::chrono::steady_clock;

constexpr int kAquecimento = 200;
constexpr int kAmostras = 5000;

struct Medidas {
  double mediana_us = 0;
  double p99_us = 0;
};

Medidas medir(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[v.size() * 99 / 100]};
}

class TransporteParado final : public TransporteDaRodada {
 public:
  explicit TransporteParado(const net::any_io_executor& ex)
      : emissor_(criar_vigia(ex, transport::EstadoDaConexao::Connected).first) {}
  std::string_view nome() const override { return "QUIC"; }
  LeitorDaVigia<transport::EstadoDaConexao> estado() const override { return emissor_.novo_leitor(); }
  std::optional<std::chrono::nanoseconds> rtt() const override { return std::nullopt; }
  net::awaitable<ResultadoDaReconexao> reconectar(LeitorDaVigia<transport::EstadoDaConexao>&,
                                                  std::optional<RemetenteDeEventos>&) override {
    co_return reconexao::Desistiu{};
  }
  void fechar(proto::SessionId) override {}

 private:
  EmissorDaVigia<transport::EstadoDaConexao> emissor_;
};

net::awaitable<void> rodar_rodada(ConexaoDaRodada conexao, EntradasDaRodada entradas, AjustesDaRodada ajustes) {
  co_await laco_da_sessao_do_viewer(std::move(conexao), std::move(entradas), std::move(ajustes));
}

net::awaitable<std::vector<double>> pela_sessao() {
  auto ex = co_await net::this_coro::executor;
  auto canais = viewer::teste::par_de_canais(ex);
  auto sinalizacao = viewer::teste::sinalizacao_sem_servidor(ex);
  auto video = criar_canal<transport::QuadroRecebido>(ex);
  auto audio = criar_canal<transport::AudioRecebido>(ex);
  ConexaoDaRodada conexao{std::move(sinalizacao.first),
                          std::move(canais.first),
                          std::move(video.second),
                          std::move(audio.second),
                          std::make_unique<TransporteParado>(ex),
                          std::nullopt,
                          proto::SessionId{1}};
  auto input = criar_canal<proto::InputEvent>(ex);
  auto comandos = criar_canal<ComandoDaSessao>(ex);
  auto aba = criar_canal<EventoDaSessao>(ex, LimiteDeCanal{64});
  EntradasDaRodada entradas;
  entradas.video.saida = ".";
  entradas.downloads = std::filesystem::temp_directory_path();
  entradas.prazo_da_primeira_imagem = 24h;
  entradas.mudo = std::make_shared<std::atomic<bool>>(false);
  entradas.eventos = std::move(aba.first);
  entradas.input_rx = std::move(input.second);
  entradas.comandos_rx = std::move(comandos.second);
  AjustesDaRodada ajustes;
  audio::RoteiroDeSomFalso sem_som;
  sem_som.tem_dispositivo = false;
  ajustes.camada = audio::SomFalso::criar(sem_som)->fabrica();
  auto rodada = Tarefa::iniciar(ex, rodar_rodada(std::move(conexao), std::move(entradas), std::move(ajustes)),
                                "rodada medida");

  std::vector<double> amostras;
  const proto::InputEvent evento{proto::InputEvent::MouseMove{640, 360}};
  for (int i = 0; i < kAquecimento + kAmostras; ++i) {
    const auto inicio = Relogio::now();
    input.first.tentar_enviar(evento);
    for (;;) {
      auto bytes = co_await canais.second->receber();
      if (!bytes) co_return amostras;
      // Keyframe requests and the like share the channel.
      std::string_view texto(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      if (texto.find("\"entrada\"") != std::string_view::npos) break;
    }
    if (i >= kAquecimento) amostras.push_back(std::chrono::duration<double, std::micro>(Relogio::now() - inicio).count());
  }
  co_return amostras;
}

net::awaitable<void> repassar(Receptor<int> de, Remetente<int> para) {
  while (auto v = co_await de.receber())
    if (para.tentar_enviar(*v) != ResultadoDoEnvio::Enviado) co_return;
}

net::awaitable<std::vector<double>> por_um_canal() {
  auto ex = co_await net::this_coro::executor;
  auto ida = criar_canal<int>(ex);
  auto volta = criar_canal<int>(ex);
  auto tarefa = Tarefa::iniciar(ex, repassar(std::move(ida.second), std::move(volta.first)), "repasse medido");
  std::vector<double> amostras;
  for (int i = 0; i < kAquecimento + kAmostras; ++i) {
    const auto inicio = Relogio::now();
    ida.first.tentar_enviar(i);
    auto v = co_await volta.second.receber();
    if (!v) co_return amostras;
    if (i >= kAquecimento) amostras.push_back(std::chrono::duration<double, std::micro>(Relogio::now() - inicio).count());
  }
  co_return amostras;
}

}  // namespace

int main() {
  log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {});
  net::io_context io;
  auto guarda = net::make_work_guard(io);
  std::vector<std::thread> fios;
  for (int i = 0; i < 2; ++i) fios.emplace_back([&] { io.run(); });
  auto base = net::co_spawn(io, por_um_canal(), net::use_future).get();
  auto sessao = net::co_spawn(io, pela_sessao(), net::use_future).get();
  guarda.reset();
  io.stop();
  for (auto& f : fios) f.join();
  if (base.size() != kAmostras || sessao.size() != kAmostras) {
    std::fprintf(stderr, "medição incompleta\n");
    return 1;
  }
  const auto b = medir(base), s = medir(sessao);
  std::printf("um salto por um canal da base:      mediana %7.2f µs  p99 %7.2f µs\n", b.mediana_us, b.p99_us);
  std::printf("InputEvent de input_rx até o canal: mediana %7.2f µs  p99 %7.2f µs  (%.1f× o salto)\n", s.mediana_us,
              s.p99_us, s.mediana_us / b.mediana_us);
  std::printf("meta: mediana abaixo de 50 µs: %s\n", s.mediana_us < 50 ? "cumprida" : "NÃO cumprida");
  return 0;
}

/*
 * Turns cumulative connection counters into one reading per second. Two helper tasks feed a small
 * event channel, one with ticks and one with the connection's closing; the monitor loop takes each
 * tick, samples the connection, lets `CalculoDaFila::ler` compare it with the previous sample and
 * sends the result to the receiver. The arithmetic treats the difference between two samples as a
 * per-second rate, so `ler` relies on being called once a second, with samples of a single
 * connection.
 */
#include "qor-transport/midia/midia_quic_monitor.hpp"

#include <algorithm>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "qor-base/intervalo.hpp"
#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"

namespace qor::transport {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kAlvo = "qor_transport::midia_quic";
// Floor for the target while the queue is roomy, and the starting target before any traffic was
// seen. The congestion window can still push the result below it.
constexpr double kAlvoMinimo = 800000.0;
constexpr std::size_t kFilaFolgada = 65535;
constexpr std::size_t kDatagramaSemSuporte = 1200;

// `a.bytes` and `l` cover one second, so bits / 1000 is already kbit/s. The gaps are in
// microseconds: four totalling 430,000 give 430,000 / 4 / 1000 = 107 ms. The divisor is at least 1
// because a frame may be offered before any gap exists.
void escrever_retrato(const RetratoDaAdmissao& a, RetratoDosGaps g, const AmostraDaFila& amostra, double l,
                      double rtt_s) {
  QOR_LOG_INFO(kAlvo, "RETRATO DA FILA (amostra por tempo, não por evento)",
               log::campo("fila_livre_bytes", amostra.espaco_livre), log::campo("fila_total_bytes", kTetoDaFila),
               log::campo("quadros_oferecidos", a.oferecidos), log::campo("quadros_enfileirados", a.enfileirados),
               log::campo("quadros_recusados", a.recusados), log::campo("kbps_enfileirado", a.bytes * 8 / 1000),
               log::campo("kbps_que_saiu", static_cast<std::uint32_t>(l / 1000)),
               log::campo("gap_medio_ms", g.total_us / std::max<std::uint64_t>(g.contagem, 1) / 1000),
               log::campo("gap_maximo_ms", g.maximo_us / 1000), log::campo("gaps_acima_100ms", g.acima_100ms),
               log::campo("gaps_acima_200ms", g.acima_200ms),
               log::campo_bruto("baldes_15ms", fmt::format("[{}]", fmt::join(g.baldes, ", "))),
               log::campo("rtt_ms", static_cast<std::uint32_t>(rtt_s * 1000)),
               log::campo("cwnd_kb", amostra.caminho.cwnd / 1024));
}

}  // namespace

LeituraDaFila CalculoDaFila::ler(const AmostraDaFila& amostra, EstatisticasDaFila& estatisticas) {
  const auto& c = amostra.caminho;
  const float rtt_s = std::chrono::duration<float>(c.rtt).count();
  // A counter that did not advance, or went back, counts as zero instead of wrapping around as an
  // unsigned difference.
  const std::uint64_t enviados = c.pacotes_enviados > enviados_antes_ ? c.pacotes_enviados - enviados_antes_ : 0;
  // Estimates the bits that left by taking every packet as full size: 100 packets of 1200 bytes
  // are 960,000 bits.
  const double l = static_cast<double>(enviados) *
                   static_cast<double>(amostra.max_datagrama.value_or(kDatagramaSemSuporte)) * 8.0;

  LeituraDaFila leitura;
  // Without a round-trip time there is no window rate to divide out, so the target stays empty;
  // the loss and the counters below are still handled.
  if (rtt_s > 0) {
    // What the congestion window allows: 100,000 bytes over 100 ms are 8,000,000 bit/s.
    const double m = static_cast<double>(c.cwnd) * 8.0 / rtt_s;
    double alvo;
    if (enviados > 0) {
      double o;
      // With room in the queue the target may grow past what was sent; 10 packets give 1.5 x
      // 96,000 = 144,000, raised to 800,000. A tight queue gets 0.85 of what was sent, with no
      // floor, so that less goes in than went out.
      if (amostra.espaco_livre > kFilaFolgada) {
        o = std::max(1.5 * l, kAlvoMinimo);
      } else {
        o = 0.85 * l;
        QOR_LOG_DEBUG(kAlvo, "fila de datagramas apertada: mirando ABAIXO do que passou",
                      log::campo("espaco_bytes", amostra.espaco_livre),
                      log::campo("alcancado_kbps", static_cast<std::uint64_t>(l / 1000)));
      }
      alvo = std::min(m, o);
      // Stored only in seconds with traffic. A quiet second reuses it under the current window
      // without overwriting it, so a briefly small window does not lower later targets.
      ultimo_alvo_ = static_cast<float>(alvo);
    } else {
      alvo = std::min(m, static_cast<double>(ultimo_alvo_.value_or(static_cast<float>(kAlvoMinimo))));
    }
    leitura.alvo_bps = static_cast<float>(alvo);
  }

  // Admission counts are taken on every tick, even when no line follows. The gaps are taken only
  // with the line, so they can span several seconds.
  const auto admissao = estatisticas.tomar_admissao();
  if (admissao.oferecidos != 0) escrever_retrato(admissao, estatisticas.tomar_gaps(), amostra, l, rtt_s);

  if (enviados > 0) {
    // Losses may belong to packets sent in an earlier second, hence the cap: 40 lost against 10
    // sent reads as 1.
    const std::uint64_t perdidos = c.pacotes_perdidos > perdidos_antes_ ? c.pacotes_perdidos - perdidos_antes_ : 0;
    leitura.perda = std::min(1.0f, static_cast<float>(perdidos) / static_cast<float>(enviados));
  }
  // Advances even in a second without packets; losses counted then are not carried into a later
  // reading.
  enviados_antes_ = c.pacotes_enviados;
  perdidos_antes_ = c.pacotes_perdidos;
  return leitura;
}

namespace {

struct Tique {};
struct Fechou {};
using Evento = std::variant<Tique, Fechou>;

// Uses the non-waiting send, so a busy monitor never blocks the clock; only a closed channel ends
// the loop.
asio::awaitable<void> marcar_segundos(Remetente<Evento> eventos) {
  Intervalo intervalo(co_await asio::this_coro::executor, std::chrono::seconds(1));
  for (;;) {
    auto seguir = co_await intervalo.proximo();
    if (!seguir) co_return;
    if (eventos.tentar_enviar(Tique{}) == ResultadoDoEnvio::Fechado) co_return;
  }
}

// Unlike a tick, the closing must not be lost, so this send waits for room in the channel.
asio::awaitable<void> esperar_fechamento(std::shared_ptr<ConexaoDeMidia> c, Remetente<Evento> eventos) {
  co_await c->fechada();
  Evento e = Fechou{};
  co_await eventos.enviar(std::move(e));
}

asio::awaitable<void> monitor_da_fila(std::shared_ptr<ConexaoDeMidia> conexao,
                                      std::shared_ptr<EstatisticasDaFila> estatisticas,
                                      Remetente<LeituraDaFila> leituras) {
  auto ex = co_await asio::this_coro::executor;
  auto [eventos_tx, eventos] = criar_canal<Evento>(ex, {.mensagens = 4});
  Tarefa segundos = Tarefa::iniciar(ex, marcar_segundos(eventos_tx), "segundos_do_monitor");
  Tarefa fechamento = Tarefa::iniciar(ex, esperar_fechamento(conexao, eventos_tx), "fechamento_do_monitor");
  // The helper tasks hold their own senders. Keeping this one would hold the channel open from the
  // receiving side.
  eventos_tx = {};
  CalculoDaFila calculo;
  for (;;) {
    auto e = co_await eventos.receber();
    // Returning releases `leituras`, which is how the reader learns that no more readings come.
    if (!e || std::holds_alternative<Fechou>(*e)) co_return;
    AmostraDaFila amostra{conexao->caminho(), conexao->max_datagrama(), conexao->espaco_livre_de_datagramas()};
    auto leitura = calculo.ler(amostra, *estatisticas);
    auto entregue = co_await leituras.enviar(std::move(leitura));
    if (!entregue) co_return;
  }
}

}  // namespace

Receptor<LeituraDaFila> vigiar_fila_de_datagramas(std::shared_ptr<ConexaoDeMidia> conexao,
                                                  std::shared_ptr<EstatisticasDaFila> estatisticas) {
  // Taken before `conexao` is moved into the monitor task below.
  auto ex = conexao->executor();
  auto [tx, rx] = criar_canal<LeituraDaFila>(ex, {.mensagens = kCapacidadeDasLeituras});
  iniciar_destacada(ex, monitor_da_fila(std::move(conexao), std::move(estatisticas), std::move(tx)),
                    "monitor_da_fila");
  return std::move(rx);
}

}  // namespace qor::transport

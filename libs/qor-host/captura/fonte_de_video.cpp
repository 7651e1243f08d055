/*
 * Builds and runs the session's handle on its video, whether frames come from the local capture
 * thread or from the helper. Steering calls go through encaminhar, which picks the queue by which
 * sender the handle holds. iniciar_captura wires the channels and starts the thread on
 * laco_de_captura, while do_ajudante adopts the helper's channels and starts two forwarding
 * coroutines. parar ends the local thread by dropping its channel ends before joining it, and both
 * destruction and move assignment go through it.
 */
#include "qor-host/captura/fonte_de_video.hpp"

#include <utility>

#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"

namespace qor::host {

// A moved-from std::optional stays engaged, so a plain move would leave `o` seeming to own a
// thread, and its destructor would try to join it. Exchanging with nullopt leaves `o` a stopped
// source.
FonteDeVideo::FonteDeVideo(FonteDeVideo&& o) noexcept
    : quadros(std::exchange(o.quadros, std::nullopt)),
      comandos_(std::exchange(o.comandos_, std::nullopt)),
      ajudante_(std::exchange(o.ajudante_, std::nullopt)),
      thread_(std::exchange(o.thread_, std::nullopt)) {}

FonteDeVideo& FonteDeVideo::operator=(FonteDeVideo&& o) noexcept {
  if (this != &o) {
    // The thread this handle already runs must end before its channels are replaced. The
    // self-assignment check above keeps `f = std::move(f)` from stopping its own source.
    parar();
    quadros = std::exchange(o.quadros, std::nullopt);
    comandos_ = std::exchange(o.comandos_, std::nullopt);
    ajudante_ = std::exchange(o.ajudante_, std::nullopt);
    thread_ = std::exchange(o.thread_, std::nullopt);
  }
  return *this;
}

FonteDeVideo::~FonteDeVideo() { parar(); }

// Callers build both forms of the request and one is discarded. With neither sender present
// nothing happens, and the result of the send is ignored, so a closed queue goes unnoticed.
void FonteDeVideo::encaminhar(ComandoDeCaptura comando, proto::Pedido pedido) const {
  if (ajudante_)
    ajudante_->tentar_enviar(std::move(pedido));
  else if (comandos_)
    comandos_->tentar_enviar(std::move(comando));
}

void FonteDeVideo::trocar_tela(std::uint32_t id) const {
  encaminhar({ComandoDeCaptura::TrocarTela{id}}, {proto::Pedido::TrocarTela{id}});
}
void FonteDeVideo::pedir_keyframe() const {
  encaminhar({ComandoDeCaptura::PedirKeyframe{}}, {proto::Pedido::PedirKeyframe{}});
}
void FonteDeVideo::max_fps(std::uint32_t fps) const {
  encaminhar({ComandoDeCaptura::MaxFps{fps}}, {proto::Pedido::MaxFps{fps}});
}
void FonteDeVideo::max_bitrate(std::uint32_t kbps) const {
  encaminhar({ComandoDeCaptura::MaxBitrate{kbps}}, {proto::Pedido::MaxBitrate{kbps}});
}
void FonteDeVideo::feedback(const video::RelatorioDeRede& r) const {
  encaminhar({ComandoDeCaptura::Feedback{r}},
             {proto::Pedido::Feedback{.perda = r.perda, .rtt_ms = rtt_em_ms(r.rtt), .banda_kbps = r.banda_kbps}});
}

// Zero and negative durations give 0, and fractions are cut: 999 µs gives 0. Seconds and remainder
// are converted apart: 5.25 s is 5 * 1000 + 250 = 5250.
std::uint32_t rtt_em_ms(std::chrono::nanoseconds rtt) {
  if (rtt.count() <= 0) return 0;
  const auto ns = static_cast<std::uint64_t>(rtt.count());
  const auto segundos = ns / 1'000'000'000u;
  const auto resto = ns % 1'000'000'000u;
  return static_cast<std::uint32_t>(segundos * 1000u) + static_cast<std::uint32_t>(resto / 1'000'000u);
}

void FonteDeVideo::parar() {
  // The loop takes a closed command queue as its order to end, so this must come before the join,
  // which would otherwise wait for a thread that keeps capturing.
  comandos_.reset();
  if (quadros) {
    quadros->fechar();
    quadros.reset();
  }
  if (!thread_) return;
  auto t = std::move(*thread_);
  // Emptied before joining, so a second call returns at the check above.
  thread_.reset();
  if (t.juntar()) QOR_LOG_ERROR("qor_host::captura", "a thread de captura entrou em pânico");
}

namespace {

// Both channel ends are taken by value so that they live in the coroutine frame, since the task is
// detached and outlives the call that started it.
boost::asio::awaitable<void> encaminhar_geometrias(Receptor<proto::GeometriaDaTela> de,
                                                   Remetente<proto::GeometriaDaTela> para) {
  for (;;) {
    auto g = co_await de.receber();
    if (!g) break;
    auto geometria = std::move(*g);
    const bool entregue = co_await para.enviar(std::move(geometria));
    if (!entregue) break;
  }
}

boost::asio::awaitable<void> encaminhar_passes(Receptor<std::vector<std::uint8_t>> de,
                                               Remetente<std::vector<std::uint8_t>> para) {
  for (;;) {
    auto p = co_await de.receber();
    if (!p) break;
    // A session that does not read passes never holds back the helper.
    if (para.tentar_enviar(std::move(*p)) == ResultadoDoEnvio::Fechado) break;
  }
}

}  // namespace

FonteDeVideo FonteDeVideo::do_ajudante(const boost::asio::any_io_executor& executor, Remetente<proto::Pedido> pedidos,
                                       VideoDoAjudante video, Remetente<proto::GeometriaDaTela> geometrias,
                                       Remetente<std::vector<std::uint8_t>> nitidez) {
  iniciar_destacada(executor, encaminhar_geometrias(std::move(video.geometrias), std::move(geometrias)),
                    "encaminhar geometrias do ajudante");
  iniciar_destacada(executor, encaminhar_passes(std::move(video.nitidez), std::move(nitidez)),
                    "encaminhar passes de nitidez do ajudante");
  // `comandos_` and `thread_` stay empty: encaminhar then uses the helper's queue, and parar has
  // no thread to join.
  FonteDeVideo f;
  f.quadros.emplace(std::move(video.quadros));
  f.ajudante_.emplace(std::move(pedidos));
  return f;
}

std::expected<FonteDeVideo, ErroDoHost> iniciar_captura(
    const boost::asio::any_io_executor& executor, std::unique_ptr<video::Codificador> codificador,
    std::uint32_t fps, std::uint32_t bitrate_kbps, Remetente<proto::GeometriaDaTela> geometrias,
    Remetente<std::vector<std::uint8_t>> nitidez, std::optional<std::filesystem::path> gravacao,
    AmbienteDaCaptura ambiente) {
  // Read before `codificador` is moved into the pipeline on the next line.
  const auto codec = codificador->codec();
  auto pipeline = video::Pipeline::novo(std::move(codificador),
                                        video::ConfigDoPipeline{.intervalo_de_keyframe = std::chrono::seconds(20),
                                                                .fps = fps,
                                                                .min_kbps = 200,
                                                                .max_kbps = 5000,
                                                                .inicial_kbps = bitrate_kbps});
  auto [envio, recepcao] = criar_canal<QuadroDaCaptura>(executor, LimiteDeCanal{.mensagens = kQuadrosNoCanal});
  auto [comandos, ordens] = criar_canal_entre_threads<ComandoDeCaptura>();
  // Everything the loop needs is moved into the lambda, which is `mutable` so that it can move the
  // pieces on into laco_de_captura. This handle keeps the opposite channel ends.
  auto t = ThreadNomeada::iniciar(
      "qor-captura",
      [pipeline = std::move(pipeline), ordens = std::move(ordens), gravacao = std::move(gravacao),
       envio = std::move(envio), geometrias = std::move(geometrias), nitidez = std::move(nitidez), fps,
       bitrate_kbps, codec, ambiente = std::move(ambiente)]() mutable {
        laco_de_captura(std::move(pipeline), std::move(ordens), std::move(gravacao), std::move(envio),
                        std::move(geometrias), std::move(nitidez), fps, bitrate_kbps, codec, std::move(ambiente));
      });
  if (!t) return std::unexpected(ErroDoHost{ErroDoHost::Captura{capture::ErroCaptura(capture::erro::Falha{t.error()})}});
  FonteDeVideo f;
  f.comandos_.emplace(std::move(comandos));
  f.quadros.emplace(std::move(recepcao));
  f.thread_.emplace(std::move(*t));
  return f;
}

}  // namespace qor::host

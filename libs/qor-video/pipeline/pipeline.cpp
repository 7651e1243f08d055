/*
 * Decides for each image whether to encode it, skip it or make it a keyframe, and keeps the
 * encoder's bitrate in step with the rate controller. An image is checked, compared with the last
 * one encoded and held to a rhythm before it reaches the encoder; the record of the last encode
 * changes only on success. The rhythm is the longest of the configured interval, the measured cost
 * and an optional frame ceiling. Instants come from the caller.
 */
#include "qor-video/pipeline/pipeline.hpp"

#include <algorithm>

#include "qor-base/erro.hpp"
#include "qor-base/log.hpp"

namespace qor::video {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAlvo = "qor_video::pipeline";
constexpr auto kEntreRenovacoes = 100ms;
constexpr int kRenovacoesPorMudanca = 3;
constexpr auto kCustoAltoPor = 3s;
constexpr std::uint32_t kMenorTetoDaMaquina = 300;

// Zero counts as one frame a second, which avoids dividing by zero; 60 gives 16,666,666 ns.
std::chrono::nanoseconds intervalo_de(std::uint32_t fps) {
  return std::chrono::nanoseconds(1'000'000'000LL / std::max<std::uint32_t>(fps, 1));
}

double milissegundos(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

Pipeline::Pipeline(std::unique_ptr<Codificador> codificador, const ConfigDoPipeline& config)
    : codificador_(std::move(codificador)),
      taxa_(config.min_kbps, config.max_kbps, config.inicial_kbps),
      intervalo_de_keyframe_(config.intervalo_de_keyframe),
      intervalo_minimo_(intervalo_de(config.fps)),
      ritmo_(intervalo_minimo_) {}

Pipeline Pipeline::novo(std::unique_ptr<Codificador> codificador, const ConfigDoPipeline& config) {
  Pipeline pipeline(std::move(codificador), config);
  // A refusal here is only logged, and the pipeline is still handed back.
  if (auto r = pipeline.codificador_->definir_bitrate(pipeline.taxa_.alvo()); !r)
    QOR_LOG_WARN(kAlvo, "o codificador recusou o bitrate inicial", log::campo("erro", r.error()),
                 log::campo("kbps", pipeline.taxa_.alvo()));
  return pipeline;
}

std::expected<SaidaDoPipeline, ErroVideo> Pipeline::codificar_quadro(const capture::Quadro& quadro,
                                                                    Instante agora) {
  if (!quadro.tem_pixels())
    return std::unexpected(ErroVideo::conversao_de_quadro("o quadro não tem pixels na memória"));
  return codificar_imagem(ImagemBgra{quadro.pixels, quadro.stride, quadro.largura, quadro.altura}, agora);
}

std::expected<SaidaDoPipeline, ErroVideo> Pipeline::codificar_imagem(const ImagemBgra& imagem, Instante agora) {
  QOR_TRY(conferir_imagem(imagem, codificador_->dimensoes()));
  QOR_TRY(vigiar_custo(agora));
  const bool mudou = ultima_.difere(imagem);
  const auto desde_a_ultima = [&] { return agora - *ultima_codificacao_; };
  // An unchanged image is still encoded up to three times, at least 100 ms apart, unless
  // `tela_exata` is set. A requested keyframe bypasses these limits.
  if (!mudou && !forcar_keyframe) {
    if (tela_exata || renovacoes_ >= kRenovacoesPorMudanca) return QuadroPulado{false};
    if (ultima_codificacao_ && desde_a_ultima() < kEntreRenovacoes) return QuadroPulado{false};
  }
  // Holds for changed images and requested keyframes too. `ultima_` is left alone, so a changed
  // image skipped here still counts as changed next time.
  if (ultima_codificacao_ && desde_a_ultima() < ritmo_) return QuadroPulado{mudou};

  // On a still screen with its renewals spent, the early return above comes first, so the interval
  // alone brings no keyframe.
  const bool chave =
      forcar_keyframe || !ultimo_keyframe_ || agora - *ultimo_keyframe_ >= intervalo_de_keyframe_;
  auto quadros = QOR_TRY(codificador_->codificar(imagem, chave));
  // Cleared only after the encoder succeeds; on an error the request stands for the next image.
  forcar_keyframe = false;
  ultima_codificacao_ = agora;
  // The encoder may emit a keyframe unasked, and that one restarts the interval too.
  const bool saiu_chave = chave || std::ranges::any_of(quadros, &QuadroCodificado::chave);
  if (saiu_chave) ultimo_keyframe_ = agora;
  if (mudou || saiu_chave)
    renovacoes_ = 0;
  else
    ++renovacoes_;
  // Stored last, so comparisons are with the last image encoded, not the last one seen.
  if (mudou) ultima_.guardar(imagem);
  return quadros;
}

std::expected<void, ErroVideo> Pipeline::vigiar_custo(Instante agora) {
  // The average cost must stay above the configured interval for three seconds without a break;
  // one call at or below it restarts the wait.
  if (custo_medio_s_ <= std::chrono::duration<double>(intervalo_minimo_).count()) {
    custo_alto_desde_.reset();
    return {};
  }
  if (!custo_alto_desde_) custo_alto_desde_ = agora;
  if (teto_da_maquina_kbps || agora - *custo_alto_desde_ < kCustoAltoPor) return {};
  // Stops later climbs rather than cutting the rate now: a target of 2500 becomes a ceiling of
  // 2500, while one of 200 gets 300.
  teto_da_maquina_kbps = std::max(taxa_.alvo(), kMenorTetoDaMaquina);
  QOR_LOG_INFO(kAlvo, "esta máquina não codifica a tempo; o bitrate fica limitado ao alvo de agora",
               log::campo("teto_kbps", *teto_da_maquina_kbps), log::campo("custo_medio_ms", custo_medio_s_ * 1000.0),
               log::campo("intervalo_ms", milissegundos(intervalo_minimo_)));
  const std::uint32_t antes = taxa_.alvo();
  taxa_.definir_teto_da_maquina(teto_da_maquina_kbps);
  if (taxa_.alvo() != antes) return codificador_->definir_bitrate(taxa_.alvo());
  return {};
}

// `antes` has to be read before the caller sets its ceiling, because that setter already clamps
// the target. An unchanged target spares the encoder a call.
void Pipeline::aplicar_tetos(std::uint32_t antes) {
  taxa_.definir_teto_da_maquina(teto_da_maquina_kbps);
  if (taxa_.alvo() == antes) return;
  if (auto r = codificador_->definir_bitrate(taxa_.alvo()); !r)
    QOR_LOG_WARN(kAlvo, "o codificador recusou o bitrate do teto novo", log::campo("erro", r.error()),
                 log::campo("kbps", taxa_.alvo()));
}

void Pipeline::definir_teto_de_bitrate(std::uint32_t kbps) {
  const std::uint32_t antes = taxa_.alvo();
  taxa_.definir_teto(kbps);
  aplicar_tetos(antes);
}

void Pipeline::definir_teto_da_tela(std::uint32_t kbps) {
  const std::uint32_t antes = taxa_.alvo();
  taxa_.definir_teto_da_tela(kbps);
  aplicar_tetos(antes);
}

void Pipeline::definir_teto_de_quadros(std::uint32_t fps) {
  // Zero lifts the ceiling: an interval of 0 cannot win the maximum in `recalcular_ritmo`.
  intervalo_do_teto_ = fps == 0 ? std::chrono::nanoseconds(0) : intervalo_de(fps);
  recalcular_ritmo();
}

std::expected<void, ErroVideo> Pipeline::partir_do_teto() {
  QOR_LOG_INFO(kAlvo, "sessão parte do teto, e desce se a rede reclamar", log::campo("kbps", taxa_.maximo()));
  const std::uint32_t antes = taxa_.alvo();
  taxa_.ir_ao_teto();
  if (auto r = codificador_->definir_bitrate(taxa_.alvo()); !r) {
    // Puts the old target back, so the controller does not claim a rate the encoder refused.
    taxa_.definir_alvo(antes);
    return r;
  }
  return {};
}

void Pipeline::recuperar_perda(Instante) {
  // A keyframe is requested only when the encoder cannot recover from its long-term reference; it
  // then waits for the next successful encode.
  if (!codificador_->recuperar_pela_referencia_longa()) forcar_keyframe = true;
}

std::expected<void, ErroVideo> Pipeline::aplicar_feedback(const RelatorioDeRede& relatorio, Instante agora) {
  ++relatorios_;
  // Logs the first three reports, then every twentieth.
  if (relatorios_ <= 3 || relatorios_ % 20 == 0)
    QOR_LOG_INFO(kAlvo, "o que a rede reportou ao controlador de taxa", log::campo("perda", double{relatorio.perda}),
                 log::campo("rtt_ms", std::chrono::duration_cast<std::chrono::milliseconds>(relatorio.rtt).count()),
                 log::campo_bruto("banda_kbps", relatorio.banda_kbps ? std::to_string(*relatorio.banda_kbps) : "-"),
                 log::campo("alvo_kbps", taxa_.alvo()), log::campo("relatorios", relatorios_));
  const auto novo = taxa_.reagir(relatorio.perda, agora);
  if (!novo) return {};
  // A refusal returns before `confirmar`, so the target stays and no pause starts: the next report
  // may ask again.
  QOR_TRY(codificador_->definir_bitrate(*novo));
  taxa_.confirmar(*novo, agora);
  return {};
}

void Pipeline::registrar_custo(std::chrono::nanoseconds duracao) {
  // Moving average in which a new sample weighs one fifth: from zero, two encodes of 50 ms give 10
  // ms and then 18 ms.
  custo_medio_s_ = 0.2 * std::chrono::duration<double>(duracao).count() + 0.8 * custo_medio_s_;
  recalcular_ritmo();
}

void Pipeline::recalcular_ritmo() {
  // Leaves 15% of slack over the average: a cost of 20 ms spaces encodes 23 ms apart, even when
  // the configured interval is 16.7 ms.
  const auto pelo_custo = std::chrono::nanoseconds(static_cast<std::int64_t>(custo_medio_s_ * 1.15 * 1e9));
  ritmo_ = std::max({intervalo_minimo_, pelo_custo, intervalo_do_teto_});
}

}  // namespace qor::video

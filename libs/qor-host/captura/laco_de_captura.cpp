/*
 * Runs the capture thread: grabs the screen, encodes it and passes frames to the session until the
 * commands close, the frame channel closes or capture fails for good. A pass of Laco handles the
 * heartbeat, pending commands, the scale and one capture, in that order. The picture then goes
 * through codificar, which stamps, records and delivers the frames or, on a still screen, leads to
 * a sharpness pass. Changes of size build a new pipeline and swap it in through substituir. The
 * state belongs to this one thread, and the channels are its link with the others.
 */
#include "qor-host/captura/laco_de_captura.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "qor-base/linha_rarefeita.hpp"
#include "qor-base/log.hpp"
#include "qor-capture/passe_de_nitidez.hpp"
#include "qor-capture/reduzir_quadro.hpp"
#include "qor-host/captura/limites.hpp"
#include "qor-host/captura/resolucao_adaptativa.hpp"
#include "qor-host/captura/variaveis_da_captura.hpp"
#include "qor-host/gravacao.hpp"

namespace qor::host {

AmbienteDaCaptura::AmbienteDaCaptura()
    : dormir([](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }),
      variavel([](std::string_view nome) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view doesn't promise. The value is
        // copied because the returned pointer refers to the environment itself.
        const char* v = std::getenv(std::string(nome).c_str());
        if (!v) return std::nullopt;
        return std::string(v);
      }),
      adaptativa(resolucao_adaptativa_ligada) {}

namespace {

constexpr auto kAlvo = "qor_host::captura";
// The largest value, so that taking the smaller of this and another ceiling leaves the other one
// standing.
constexpr std::uint32_t kSemPreset = std::numeric_limits<std::uint32_t>::max();
constexpr auto kIntervaloDeAvaliacao = std::chrono::seconds(3);
constexpr auto kIntervaloDoBatimento = std::chrono::seconds(15);
// Judged only when a heartbeat is due: a gap of 4 s at that moment warns, one of 2.9 s gives the
// debug line.
constexpr auto kSemRespostaDemais = std::chrono::seconds(3);
constexpr auto kPausaSemAcesso = std::chrono::milliseconds(500);
constexpr auto kParadaAntesDoPasse = std::chrono::milliseconds(200);

std::string tamanho(std::uint32_t largura, std::uint32_t altura) { return fmt::format("{}x{}", largura, altura); }

// The mean per item: 7 ms over 2 gives "3.5". A count of 0 divides by 1 instead.
std::string ms_com_um_decimal(std::chrono::nanoseconds total, std::uint64_t n) {
  const double ms = std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(std::max<std::uint64_t>(n, 1));
  return fmt::format("{:.1f}", ms);
}

std::int64_t ms_inteiros(std::chrono::nanoseconds d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

class Laco {
 public:
  Laco(video::Pipeline pipeline, Receptor<ComandoDeCaptura> comandos, std::optional<std::filesystem::path> gravacao,
       Remetente<QuadroDaCaptura> quadros, Remetente<proto::GeometriaDaTela> geometrias,
       Remetente<std::vector<std::uint8_t>> nitidez, std::uint32_t fps, std::uint32_t bitrate_kbps,
       proto::CodecKind codec, AmbienteDaCaptura ambiente)
      : pipeline_(std::move(pipeline)),
        comandos_(std::move(comandos)),
        caminho_da_gravacao_(std::move(gravacao)),
        quadros_(std::move(quadros)),
        geometrias_(std::move(geometrias)),
        nitidez_(std::move(nitidez)),
        fps_(fps),
        bitrate_kbps_(bitrate_kbps),
        codec_(codec),
        ambiente_(std::move(ambiente)) {}

  // encerrar also runs when preparar fails, so the session sees its channels end even if capture
  // never opened.
  void executar() {
    if (preparar())
      while (passar()) {
      }
    encerrar();
  }

 private:
  // Opens the capturer on the capture thread itself. Only a failure here prevents the loop; the
  // ceiling, the recording and the forced scale can each go missing and the video still starts.
  bool preparar() {
    auto aberto = ambiente_.abrir_captura();
    if (!aberto) {
      QOR_LOG_ERROR(kAlvo, "captura indisponível; encerrando o vídeo", log::campo("erro", aberto.error()));
      return false;
    }
    capturador_ = std::move(*aberto);
    const auto d = capturador_->dimensoes();
    largura_ = d.largura;
    altura_ = d.altura;
    aplicar_limites_ao_pipeline(*pipeline_, largura_, altura_, kSemPreset, 0, std::nullopt);
    // Being set is what counts: with any value, even an empty one, the pipeline isn't told to
    // start from its ceiling.
    if (!ambiente_.variavel("QOR_BANDA_PRUDENTE")) {
      if (auto r = pipeline_->partir_do_teto(); !r)
        QOR_LOG_WARN(kAlvo, "não foi possível partir do teto; segue a rampa", log::campo("erro", r.error()));
    }
    abrir_gravacao();
    // The zero of the frame timestamps, taken after the capturer has opened so that the set-up
    // time doesn't show in them.
    inicio_do_fluxo_ = ambiente_.agora();
    proxima_avaliacao_ = inicio_do_fluxo_ + kIntervaloDeAvaliacao;
    ultima_resposta_ = inicio_do_fluxo_;
    ultimo_batimento_ = inicio_do_fluxo_;
    escala_forcada_ = escala_forcada_por(ambiente_.variavel("QOR_ESCALA_FORCA"));
    if (escala_forcada_)
      QOR_LOG_INFO(kAlvo, "resolução adaptativa: escala FORÇADA por QOR_ESCALA_FORCA",
                   log::campo("escala", *escala_forcada_));
    return true;
  }

  // The path given by the caller wins over the variable. The extension follows the codec, so
  // sessao.mp4 becomes sessao.h264. If the file can't be opened the session goes on without a
  // recording.
  void abrir_gravacao() {
    std::optional<std::filesystem::path> caminho = caminho_da_gravacao_;
    if (!caminho) {
      if (auto v = ambiente_.variavel("QOR_GRAVAR_H264")) caminho = std::filesystem::path(*v);
    }
    if (!caminho) return;
    const bool h264 = codec_ == proto::CodecKind::H264;
    // An empty path would become ".h264" in the working folder.
    if (caminho->has_filename()) caminho->replace_extension(h264 ? "h264" : "ivf");
    auto g = Gravacao::abrir(*caminho, h264, static_cast<std::uint16_t>(largura_),
                             static_cast<std::uint16_t>(altura_), fps_);
    if (!g) {
      QOR_LOG_WARN(kAlvo, "não foi possível iniciar a gravação; a sessão segue sem gravar",
                   log::campo("erro", g.error()), log::campo("arquivo", caminho->string()));
      return;
    }
    gravacao_.emplace(std::move(*g));
    QOR_LOG_INFO(kAlvo, "gravação da sessão iniciada (somente vídeo)", log::campo("arquivo", caminho->string()),
                 log::campo("codec", h264 ? "h264" : "vp8"), log::campo("largura", largura_),
                 log::campo("altura", altura_), log::campo("fps", fps_));
  }

  // false: the thread ends.
  bool passar() {
    // One instant serves the whole pass, so the commands, the evaluation and the stillness check
    // agree on the time.
    const Instante inicio = ambiente_.agora();
    batimento(inicio);
    // Before the capture, so that a switch of screen already holds for the picture taken in this
    // pass.
    if (!aplicar_comandos(inicio)) return false;
    // A recording is opened with fixed dimensions, so the scale isn't evaluated while one is open.
    if (!gravacao_ && inicio >= proxima_avaliacao_) avaliar_resolucao(inicio);
    const bool seguir = capturar(inicio);
    total_das_voltas_ += ambiente_.agora() - inicio;
    ++voltas_;
    return seguir;
  }

  // `ultima_resposta_` also advances when the capturer reports no new frame, so a still screen
  // doesn't warn. Lost access doesn't advance it and ends up here as a warning.
  void batimento(Instante inicio) {
    if (inicio - ultimo_batimento_ < kIntervaloDoBatimento) return;
    const auto sem_quadro = inicio - ultima_resposta_;
    const double sem_quadro_s = std::chrono::duration<double>(sem_quadro).count();
    if (sem_quadro >= kSemRespostaDemais)
      QOR_LOG_WARN(kAlvo, "captura sem quadro novo há muito tempo — possível duplicação travada",
                   log::campo("sem_quadro_ha_s", sem_quadro_s), log::campo("quadros_capturados", quadros_capturados_),
                   log::campo("quadros_enviados", quadros_enviados_),
                   log::campo("quadros_descartados", quadros_descartados_));
    else
      QOR_LOG_DEBUG(kAlvo, "heartbeat da captura", log::campo("sem_quadro_ha_s", sem_quadro_s),
                    log::campo("quadros_capturados", quadros_capturados_),
                    log::campo("quadros_enviados", quadros_enviados_),
                    log::campo("quadros_descartados", quadros_descartados_));
    ultimo_batimento_ = inicio;
  }

  // Empties the queue without waiting. An empty queue lets the pass go on; a closed one returns
  // false, which is how FonteDeVideo::parar ends the thread.
  bool aplicar_comandos(Instante inicio) {
    for (;;) {
      auto c = comandos_.receber_sem_esperar();
      if (!c) return c.error() == SemMensagem::Vazio;
      bool seguir = true;
      std::visit(
          [&](auto& cmd) {
            using C = std::decay_t<decltype(cmd)>;
            if constexpr (std::is_same_v<C, ComandoDeCaptura::PedirKeyframe>) {
              pipeline_->recuperar_perda(inicio);
            } else if constexpr (std::is_same_v<C, ComandoDeCaptura::Feedback>) {
              if (auto r = pipeline_->aplicar_feedback(cmd.relatorio, inicio); !r)
                QOR_LOG_WARN(kAlvo, "não foi possível aplicar o bitrate novo", log::campo("erro", r.error()));
            } else if constexpr (std::is_same_v<C, ComandoDeCaptura::TrocarTela>) {
              // Of the commands, this one alone can end the thread. A return inside the lambda
              // would leave only the lambda, so the answer goes through `seguir`.
              seguir = trocar_tela(cmd.id, inicio);
            } else if constexpr (std::is_same_v<C, ComandoDeCaptura::MaxBitrate>) {
              max_bitrate(cmd.kbps);
            } else {
              // The branch for what remains, MaxFps. A new kind of command needs its own branch
              // above, or it is taken for this one.
              max_fps(cmd.fps);
            }
          },
          c->v);
      if (!seguir) return false;
    }
  }

  void max_fps(std::uint32_t fps) {
    // Kept as well as applied, because a rebuilt pipeline starts without it and substituir hands
    // it over again.
    teto_de_quadros_ = fps;
    pipeline_->definir_teto_de_quadros(fps);
    QOR_LOG_INFO(kAlvo, "teto de quadros aplicado", log::campo("fps", fps));
  }

  void max_bitrate(std::uint32_t kbps) {
    teto_do_preset_ = kbps;
    const auto pela_tela = pela_tela_kbps(largura_, altura_);
    // With a screen that asks for 4000, a preset of 1500 gives 1500 and one of 9000 gives 4000.
    // The captured size is used here, not the reduced one.
    const auto max_kbps = std::min(pela_tela, kbps);
    pipeline_->definir_teto_de_bitrate(max_kbps);
    QOR_LOG_INFO(kAlvo, "teto de bitrate: o menor entre o preset e o que a tela pede", log::campo("pedido_kbps", kbps),
                 log::campo("pela_tela_kbps", pela_tela), log::campo("max_kbps", max_kbps),
                 log::campo("largura", largura_), log::campo("altura", altura_));
  }

  // Leaves the running pipeline untouched, so that on failure the caller can still choose to keep
  // it.
  std::expected<video::Pipeline, ErroDoHost> recriar(const proto::GeometriaDaTela& tela, std::uint32_t kbps) {
    const proto::CodecKind codec = pipeline_->codec();
    // The current codec is the only one offered. The span points at a local variable and is valid
    // just for this call.
    auto codificador = ambiente_.abrir_codificador(tela, fps_, kbps, std::span<const proto::CodecKind>(&codec, 1));
    if (!codificador) return std::unexpected(codificador.error());
    return video::Pipeline::novo(std::move(*codificador),
                                 video::ConfigDoPipeline{.intervalo_de_keyframe = std::chrono::seconds(10),
                                                         .fps = fps_,
                                                         .min_kbps = 200,
                                                         .max_kbps = 5000,
                                                         .inicial_kbps = kbps});
  }

  // The old pipeline and its encoder go; the ceilings of the session are
  // applied again to the new one at the size it encodes.
  void substituir(video::Pipeline novo, std::uint32_t largura, std::uint32_t altura) {
    // Must be read before the reset below, which destroys the pipeline holding it.
    const auto teto_da_maquina = pipeline_->teto_da_maquina_kbps;
    pipeline_.reset();
    pipeline_.emplace(std::move(novo));
    aplicar_limites_ao_pipeline(*pipeline_, largura, altura, teto_do_preset_, teto_de_quadros_, teto_da_maquina);
  }

  // A refused screen keeps the current one and returns true; false comes only from a pipeline that
  // couldn't be rebuilt.
  bool trocar_tela(std::uint32_t id, Instante inicio) {
    if (auto r = capturador_->selecionar_tela(id); !r) {
      QOR_LOG_WARN(kAlvo, "não foi possível trocar de tela; mantendo a atual", log::campo("erro", r.error()),
                   log::campo("tela", id));
      return true;
    }
    const auto d = capturador_->dimensoes();
    // The fallback geometry: name and offset stay like this if the list can't be read or doesn't
    // hold `id`.
    proto::GeometriaDaTela tela{.largura = d.largura, .altura = d.altura, .x = 0, .y = 0, .nome = "tela"};
    if (auto telas = capturador_->telas(); !telas) {
      QOR_LOG_WARN(kAlvo, "não foi possível ler a geometria da tela nova; assumindo offset (0,0)",
                   log::campo("erro", telas.error()));
    } else if (auto m = std::ranges::find(*telas, id, &capture::MonitorDaCaptura::id); m != telas->end()) {
      tela.nome = m->nome;
      tela.x = m->x;
      tela.y = m->y;
    }
    if (d.largura != largura_ || d.altura != altura_) {
      // The bitrate the session started with caps the new pipeline's starting rate, even if the
      // new screen asks for more.
      const auto kbps = std::min(pela_tela_kbps(d.largura, d.altura), bitrate_kbps_);
      auto novo = recriar(tela, kbps);
      if (!novo) {
        // The capturer already shows the new screen, which the old pipeline's
        // size no longer fits.
        QOR_LOG_ERROR(kAlvo, "não foi possível recriar o pipeline para a tela nova; encerrando o vídeo",
                      log::campo("erro", novo.error()));
        return false;
      }
      largura_ = d.largura;
      altura_ = d.altura;
      substituir(std::move(*novo), largura_, altura_);
      // The new pipeline encodes at full size, so the scale returns to 1 and gets a full interval
      // before it is judged again.
      proxima_avaliacao_ = inicio + kIntervaloDeAvaliacao;
      escala_ = 1;
    }
    // Needed also when the size is unchanged and the pipeline was kept: the picture is now of
    // another screen.
    pipeline_->forcar_keyframe = true;
    // Doesn't wait for room, so a session that is slow to read geometries can't hold up the video;
    // the report is dropped with a warning.
    if (geometrias_.tentar_enviar(std::move(tela)) != ResultadoDoEnvio::Enviado)
      QOR_LOG_WARN(kAlvo, "não foi possível reportar a geometria da tela nova à sessão");
    return true;
  }

  void avaliar_resolucao(Instante inicio) {
    proxima_avaliacao_ = inicio + kIntervaloDeAvaliacao;
    // With neither a forced scale nor the adaptive choice, the target is full size, so switching
    // the adaptive choice off undoes an earlier reduction.
    std::uint32_t alvo = 1;
    if (escala_forcada_)
      alvo = *escala_forcada_;
    else if (ambiente_.adaptativa())
      alvo = escala_adaptativa(largura_, altura_, escala_, pipeline_->alvo_atual_kbps());
    if (alvo == escala_) return;
    const auto d = capture::dimensoes_reduzidas(largura_, altura_, alvo);
    const auto atual = pipeline_->alvo_atual_kbps();
    const auto marco = ambiente_.agora();
    // The rate in use is a ceiling too: the change of size alone never raises it.
    const auto kbps = std::min(pela_tela_kbps(d.largura, d.altura), atual);
    // Describes the reduced picture to the encoder alone. The session isn't told, as the screen
    // itself hasn't changed.
    auto novo = recriar(proto::GeometriaDaTela{.largura = d.largura, .altura = d.altura, .x = 0, .y = 0, .nome = ""},
                        kbps);
    // `escala_` keeps its value, so the same change is tried again at the next evaluation, three
    // seconds on.
    if (!novo) {
      QOR_LOG_WARN(kAlvo, "resolução adaptativa: falha ao recriar o pipeline; mantendo a atual",
                   log::campo("erro", novo.error()), log::campo("escala", alvo),
                   log::campo("ms_ate_falhar", ms_inteiros(ambiente_.agora() - marco)));
      return;
    }
    QOR_LOG_INFO(kAlvo, "resolução adaptativa ajustada", log::campo("escala", alvo),
                 log::campo("de", tamanho(largura_, altura_)), log::campo("para", tamanho(d.largura, d.altura)),
                 log::campo("bitrate_kbps", atual),
                 log::campo("ms_recriando_encoder", ms_inteiros(ambiente_.agora() - marco)));
    substituir(std::move(*novo), d.largura, d.altura);
    // Set together with the new pipeline, because codificar reduces pictures by this factor and
    // they must match the size the pipeline encodes.
    escala_ = alvo;
  }

  // false: the thread ends.
  bool capturar(Instante inicio) {
    const Instante inicio_da_captura = ambiente_.agora();
    auto resposta = capturador_->capturar();
    if (resposta) {
      ++quadros_capturados_;
      ultimo_.reset();
      ultimo_.emplace(std::move(*resposta));
      // Cleared only by a real frame, so the warning below appears once per loss of access and not
      // at every retry.
      acesso_perdido_ = false;
      ultima_resposta_ = inicio;
      return codificar(*ultimo_, true, inicio_da_captura, inicio);
    }
    const auto& erro = resposta.error();
    if (erro.eh<capture::erro::SemQuadroNovo>()) {
      // No new frame is still an answer from the capturer, so it counts against the
      // stalled-capture warning.
      ultima_resposta_ = inicio;
      if (!ultimo_) return true;
      // The last picture goes to the pipeline again. That lets a still screen produce a requested
      // keyframe, a picture at a new scale or, once it has been still long enough, a sharpness
      // pass.
      if (ultimo_->tem_pixels()) return codificar(*ultimo_, false, inicio_da_captura, inicio);
      ++batimentos_sem_quadro_;
      if (log::linha_rarefeita(batimentos_sem_quadro_, 500))
        QOR_LOG_DEBUG(kAlvo, "tela parada no caminho da GPU: sem quadro para reenviar",
                      log::campo("batimentos_sem_quadro", batimentos_sem_quadro_));
      return true;
    }
    if (auto perdido = erro.como<capture::erro::AcessoPerdido>()) {
      if (!acesso_perdido_)
        QOR_LOG_WARN(kAlvo, "captura sem acesso ao desktop; mantendo a sessão e tentando retomar",
                     log::campo("motivo", perdido->motivo));
      // Keeps the retries from spinning. Commands wait out this pause too, since the same thread
      // handles them.
      ambiente_.dormir(kPausaSemAcesso);
      acesso_perdido_ = true;
      return true;
    }
    if (auto recusa = erro.como<capture::erro::RecusadaPorPermissao>()) {
      QOR_LOG_ERROR(kAlvo,
                    "captura RECUSADA por permissão; encerrando o vídeo (não adianta retentar — é preciso conceder "
                    "a permissão nesta máquina)",
                    log::campo("motivo", recusa->motivo));
      // Trying again can't grant a permission, unlike lost access, which may come back by itself.
      return false;
    }
    QOR_LOG_ERROR(kAlvo, "captura falhou; encerrando o vídeo", log::campo("erro", erro));
    return false;
  }

  // false: the thread ends.
  bool codificar(const capture::Quadro& quadro, bool novo, Instante inicio_da_captura, Instante inicio) {
    // An image that lives only in graphics memory has nothing to encode.
    if (!quadro.tem_pixels()) return true;
    std::optional<capture::Quadro> reduzido;
    // The reduced copy lives for this call only. `ultimo_` keeps full size, so a later change of
    // scale starts from the original pixels.
    if (escala_ > 1) reduzido.emplace(capture::reduzir_quadro(quadro, escala_));
    const capture::Quadro& imagem = reduzido ? *reduzido : quadro;
    const auto tempo_de_captura = ambiente_.agora() - inicio_da_captura;
    const Instante inicio_da_codificacao = ambiente_.agora();
    auto saida = pipeline_->codificar_quadro(imagem, inicio_da_codificacao);
    if (!saida) {
      QOR_LOG_WARN(kAlvo, "falha ao codificar quadro", log::campo("erro", saida.error()));
      // A picture that fails to encode is lost, but the loop goes on with the next.
      return true;
    }
    if (auto pulado = std::get_if<video::QuadroPulado>(&*saida)) {
      // Only a skip of an unchanged picture counts as stillness; one skipped although it had
      // changed brings no sharpness pass.
      if (!pulado->mudou) tela_parada(inicio);
      return true;
    }
    auto& codificados = std::get<std::vector<video::QuadroCodificado>>(*saida);
    // The picture moved: the next sharpness pass must be complete.
    passe_.reiniciar();
    // Newly encoded video has replaced what the viewer showed, so the claim that the screen is
    // exact no longer holds.
    pipeline_->tela_exata = false;
    const auto tempo_de_codificacao = ambiente_.agora() - inicio_da_codificacao;
    ++resultados_;
    total_de_captura_ += tempo_de_captura;
    total_de_codificacao_ += tempo_de_codificacao;
    if (resultados_ % 200 == 0)
      QOR_LOG_INFO(kAlvo, "custo médio do host por quadro, e a volta inteira do laço", log::campo("quadros", resultados_),
                   log::campo("captura_ms", ms_com_um_decimal(total_de_captura_, resultados_)),
                   log::campo("codificacao_ms", ms_com_um_decimal(total_de_codificacao_, resultados_)),
                   log::campo("volta_ms", ms_com_um_decimal(total_das_voltas_, voltas_)));
    pipeline_->registrar_custo(tempo_de_codificacao);
    const auto carimbo = carimbar(quadro, novo);
    // The frames that come from one picture share its timestamp.
    for (auto& q : codificados) {
      transport::BytesCompartilhados dados(std::move(q.dados));
      // Ahead of delivery, so the file also holds the deltas that a full channel will drop.
      gravar(dados);
      if (!entregar(QuadroDaCaptura{.carimbo = carimbo, .dados = std::move(dados), .chave = q.chave})) return false;
    }
    // Reached when something was encoded: the stillness wait starts over and a new pass is
    // allowed.
    parado_desde_.reset();
    passe_enviado_ = false;
    return true;
  }

  // A new picture uses its capture time counted from the start. A repeated one, or one captured
  // before the start, adds the time since the last delivery to the last stamp: 1000 ms plus 40 ms
  // elapsed gives 1040 ms. The first frame without a usable capture time takes the time since the
  // start.
  std::chrono::nanoseconds carimbar(const capture::Quadro& quadro, bool novo) {
    const Instante agora = ambiente_.agora();
    std::chrono::nanoseconds carimbo;
    if (novo && quadro.instante >= inicio_do_fluxo_)
      carimbo = quadro.instante - inicio_do_fluxo_;
    else if (carimbo_anterior_ && entrega_anterior_)
      carimbo = *carimbo_anterior_ + (agora - *entrega_anterior_);
    else
      carimbo = agora - inicio_do_fluxo_;
    // Stamps must strictly rise. If the last was 1000 ms and this one works out at 990 ms, it
    // becomes 1000.001 ms.
    if (carimbo_anterior_ && carimbo <= *carimbo_anterior_) {
      ++travas_de_ordem_;
      if (log::linha_rarefeita(travas_de_ordem_, 200))
        QOR_LOG_WARN(kAlvo,
                     "carimbo fora de ordem: quadro comprimido a 1 µs do                                          "
                     "anterior (se isto sobe, o vídeo sai em rajada)",
                     log::campo("travas_de_ordem", travas_de_ordem_));
      carimbo = *carimbo_anterior_ + std::chrono::microseconds(1);
    }
    // Set as a pair with the stamp below, since a repeated picture is dated from both.
    entrega_anterior_ = agora;
    carimbo_anterior_ = carimbo;
    return carimbo;
  }

  void gravar(const transport::BytesCompartilhados& dados) {
    if (!gravacao_) return;
    if (auto r = gravacao_->escrever_quadro(dados.span()); !r) {
      // The first write error ends the recording for good. With it closed, passar may evaluate the
      // scale again.
      QOR_LOG_WARN(kAlvo, "falha ao gravar quadro; desligando a gravação", log::campo("erro", r.error()));
      gravacao_->fechar();
      gravacao_.reset();
    }
  }

  // false: the frame channel is closed and the thread ends.
  bool entregar(QuadroDaCaptura item) {
    if (item.chave) {
      // The viewer cannot do without it: wait for room.
      if (!quadros_.enviar_bloqueando(std::move(item))) return false;
    } else {
      // A delta never blocks the thread. When there's no room it is dropped and the loop
      // continues; a closed channel ends the thread.
      const auto r = quadros_.tentar_enviar(std::move(item));
      if (r == ResultadoDoEnvio::Fechado) return false;
      if (r == ResultadoDoEnvio::Cheio) {
        ++quadros_descartados_;
        QOR_LOG_DEBUG(kAlvo, "delta descartado: a rede não acompanha");
      }
    }
    ++quadros_enviados_;
    return true;
  }

  void tela_parada(Instante inicio) {
    if (!caminho_da_nitidez_) return;
    // Marks the first unchanged pass, and the wait is measured from there: stillness noted at 0 ms
    // sends nothing at 150 ms and may send at 200 ms.
    if (!parado_desde_) parado_desde_ = inicio;
    if (passe_enviado_) return;
    if (inicio - *parado_desde_ < kParadaAntesDoPasse) return;
    if (!ultimo_) {
      passe_enviado_ = true;
      return;
    }
    // At the full captured size, also while the video is downscaled.
    auto pacote = passe_.gerar(*ultimo_);
    // An empty result means there's nothing to send, so the screen is marked exact without a
    // packet.
    if (!pacote) {
      pipeline_->tela_exata = true;
      passe_enviado_ = true;
      return;
    }
    const auto bytes = pacote->size();
    switch (nitidez_.tentar_enviar(std::move(*pacote))) {
      case ResultadoDoEnvio::Enviado:
        pipeline_->tela_exata = true;
        QOR_LOG_INFO(kAlvo, "passe de nitidez enviado: a tela parada vira exata", log::campo("bytes", bytes));
        passe_enviado_ = true;
        break;
      case ResultadoDoEnvio::Cheio:
        // The viewer did not get this one: the next holds every tile.
        passe_.reiniciar();
        break;
      case ResultadoDoEnvio::Fechado:
        QOR_LOG_DEBUG(kAlvo, "sem caminho para o passe de nitidez nesta sessão");
        // Ends the sharpness passes for the rest of this thread; the video itself goes on.
        caminho_da_nitidez_ = false;
        passe_enviado_ = true;
        break;
    }
  }

  // Lets go of everything on the capture thread. Replacing a sender with an empty one drops this
  // side's end, which tells the reader that no more will come. The recording is closed before the
  // frame sender goes, so whoever sees the frames end finds the file finished.
  void encerrar() {
    ultimo_.reset();
    if (gravacao_) {
      gravacao_->fechar();
      gravacao_.reset();
    }
    passe_ = capture::PasseDeNitidez();
    capturador_.reset();
    nitidez_ = Remetente<std::vector<std::uint8_t>>();
    geometrias_ = Remetente<proto::GeometriaDaTela>();
    comandos_.fechar();
    // The session's frame sender finishes the queued frames and ends.
    quadros_ = Remetente<QuadroDaCaptura>();
    pipeline_.reset();
  }

  // Optional so that substituir can destroy the old pipeline before the new one takes its place.
  std::optional<video::Pipeline> pipeline_;
  Receptor<ComandoDeCaptura> comandos_;
  std::optional<std::filesystem::path> caminho_da_gravacao_;
  Remetente<QuadroDaCaptura> quadros_;
  Remetente<proto::GeometriaDaTela> geometrias_;
  Remetente<std::vector<std::uint8_t>> nitidez_;
  std::uint32_t fps_;
  std::uint32_t bitrate_kbps_;
  proto::CodecKind codec_;
  AmbienteDaCaptura ambiente_;

  std::unique_ptr<capture::Capturador> capturador_;
  // The captured size. The encoded size is this divided by `escala_`, as
  // capture::dimensoes_reduzidas computes it.
  std::uint32_t largura_ = 0;
  std::uint32_t altura_ = 0;
  std::uint32_t escala_ = 1;
  std::optional<std::uint32_t> escala_forcada_;
  Instante proxima_avaliacao_{};
  std::uint32_t teto_do_preset_ = kSemPreset;
  std::uint32_t teto_de_quadros_ = 0;
  std::optional<Gravacao> gravacao_;
  // The last picture captured, kept for repeats and for the sharpness pass.
  std::optional<capture::Quadro> ultimo_;
  Instante ultima_resposta_{};
  bool acesso_perdido_ = false;
  std::uint64_t batimentos_sem_quadro_ = 0;
  // Empty while the picture moves. Together with `passe_enviado_` it limits a still period to one
  // successful pass.
  std::optional<Instante> parado_desde_;
  bool passe_enviado_ = false;
  bool caminho_da_nitidez_ = true;
  capture::PasseDeNitidez passe_;
  Instante inicio_do_fluxo_{};
  std::optional<std::chrono::nanoseconds> carimbo_anterior_;
  std::optional<Instante> entrega_anterior_;
  std::uint64_t travas_de_ordem_ = 0;
  std::uint64_t quadros_capturados_ = 0;
  std::uint64_t quadros_enviados_ = 0;
  std::uint64_t quadros_descartados_ = 0;
  std::uint64_t resultados_ = 0;
  std::chrono::nanoseconds total_de_captura_{0};
  std::chrono::nanoseconds total_de_codificacao_{0};
  // Counts passes of the loop, whereas `resultados_` counts encoded pictures, so the two averages
  // have different divisors.
  std::uint64_t voltas_ = 0;
  std::chrono::nanoseconds total_das_voltas_{0};
  Instante ultimo_batimento_{};
};

}  // namespace

// Takes everything by value, so the channel ends belong to the capture thread, and returns after
// encerrar has let them go.
void laco_de_captura(video::Pipeline pipeline, Receptor<ComandoDeCaptura> comandos,
                     std::optional<std::filesystem::path> gravacao, Remetente<QuadroDaCaptura> quadros,
                     Remetente<proto::GeometriaDaTela> geometrias, Remetente<std::vector<std::uint8_t>> nitidez,
                     std::uint32_t fps, std::uint32_t bitrate_kbps, proto::CodecKind codec,
                     AmbienteDaCaptura ambiente) {
  // On the heap: the loop's state is large for a thread's stack.
  auto laco = std::make_unique<Laco>(std::move(pipeline), std::move(comandos), std::move(gravacao), std::move(quadros),
                                     std::move(geometrias), std::move(nitidez), fps, bitrate_kbps, codec,
                                     std::move(ambiente));
  laco->executar();
}

}  // namespace qor::host

/*
 * Turns encoded frames into pictures and decides, frame by frame, whether the host must send a
 * keyframe. `processar_quadro` is the main path: it counts the frame, holds back deltas while the
 * decoder has no picture, keeps a copy for the self-test, fits the decoder to a keyframe's SPS,
 * decodes, and passes the pictures to `entregar` for the tab and the PPM files. A null `decoder_`
 * marks measurement mode, where a frame goes to `medir_chegada` instead. `geometria_do_sps_`
 * remembers the size the decoder was last rebuilt for, and `ultimo_pedido_` spaces out the
 * keyframe requests.
 */
#include "qor-viewer/decodificacao/estado_do_video.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-transport/midia/midia_quic_formato.hpp"
#include "qor-video/decodificador/prova_do_decoder.hpp"
#include "qor-video/decodificador/sps.hpp"
#include "qor-viewer/decodificacao/codecs.hpp"
#include "qor-viewer/ppm/conversao.hpp"
#include "qor-viewer/ppm/ppm.hpp"

namespace qor::viewer {

namespace {

constexpr std::string_view kAlvo = "qor_viewer::decodificacao";

// Presence alone counts: an empty value or "0" turns it on too. The static keeps the first answer
// for the whole process.
bool provar_sempre() {
  static const bool presente = std::getenv("QOR_PROVAR_DECODER") != nullptr;
  return presente;
}

std::string nome_do_codec(proto::CodecKind codec) { return std::string(nome_mime(codec)); }

std::string sem_decimais(double v) { return fmt::format("{:.0f}", v); }

}  // namespace

EstadoDoVideo::EstadoDoVideo(OpcoesDoVideo opcoes, FabricaDeDecoder fabrica, Relogio relogio)
    : opcoes_(std::move(opcoes)), fabrica_(std::move(fabrica)), relogio_(std::move(relogio)) {
  // Reads the member, as the parameter was moved from. The clock must be callable here, which
  // `novo` ensures by filling in the defaults first.
  estatisticas_.criado = relogio_();
}

std::expected<EstadoDoVideo, ErroDoViewer> EstadoDoVideo::novo(OpcoesDoVideo opcoes, FabricaDeDecoder fabrica,
                                                               Relogio relogio) {
  if (!fabrica) fabrica = criar_decoder;
  if (!relogio) relogio = [] { return std::chrono::steady_clock::now(); };
  EstadoDoVideo estado(std::move(opcoes), std::move(fabrica), std::move(relogio));
  // Comes before the codec list, so measurement needs no decodable codec; `decoder_` stays null.
  if (medir_sem_decodificar()) return estado;
  auto lista = codecs_decodificaveis();
  if (lista.empty())
    return std::unexpected(erro_do_viewer::CodecNaoDecodificavel{"nenhum", texto_dos_codecs(lista)});
  auto decoder = estado.fabrica_(lista.front(), kLarguraInicial, kAlturaInicial);
  if (!decoder) return std::unexpected(std::move(decoder).error());
  estado.decoder_ = std::move(*decoder);
  return estado;
}

void EstadoDoVideo::definir_saida_de_imagens(Remetente<ImagemParaTela> saida) { saida_de_imagens_ = std::move(saida); }

std::expected<void, ErroDoViewer> EstadoDoVideo::trocar_decoder(proto::CodecKind codec) {
  // The null test comes first: in measurement mode any codec is accepted, even one that is not
  // decodable.
  if (!decoder_ || decoder_->codec() == codec) return {};
  auto lista = codecs_decodificaveis();
  if (std::ranges::find(lista, codec) == lista.end())
    return std::unexpected(erro_do_viewer::CodecNaoDecodificavel{nome_do_codec(codec), texto_dos_codecs(lista)});
  QOR_LOG_INFO(kAlvo, "trocando o decoder: o outro lado mudou de codec", log::campo("de", nome_do_codec(decoder_->codec())),
               log::campo("para", nome_do_codec(codec)));
  // Built before the old one is released, so a failure returns with the old decoder still in
  // place.
  auto novo = fabrica_(codec, kLarguraInicial, kAlturaInicial);
  if (!novo) return std::unexpected(std::move(novo).error());
  decoder_ = std::move(*novo);
  // The new decoder has the initial size again. Forgetting the SPS size makes the next keyframe
  // rebuild it, even when the picture size did not change.
  geometria_do_sps_.reset();
  return {};
}

bool EstadoDoVideo::processar_quadro(std::span<const std::uint8_t> quadro, bool chave, std::uint32_t carimbo) {
  if (!decoder_) return medir_chegada();
  auto agora = relogio_();
  estatisticas_.recebidos += 1;
  estatisticas_.bytes += quadro.size();
  if (chave) estatisticas_.chaves += 1;
  // Set once, by the first frame of either kind, even a delta that is then held back.
  if (!estatisticas_.ate_primeiro_quadro) estatisticas_.ate_primeiro_quadro = agora - estatisticas_.criado;
  QOR_LOG_DEBUG(kAlvo, "quadro codificado recebido", log::campo("bytes", quadro.size()), log::campo("keyframe", chave),
                log::campo("precisa_kf", decoder_->sem_imagem()));
  registros_de_chegada_ += 1;
  if (registros_de_chegada_ <= kRegistrosDeChegada)
    QOR_LOG_INFO(kAlvo, "quadro RECEBIDO", log::campo("bytes", quadro.size()), log::campo("keyframe", chave),
                 log::campo_bruto("carimbo", fmt::format("{:016x}", transport::hash_do_quadro(quadro))));
  // The keyframe answers the last request, so a new need may be asked for at once. Asked at 0 ms,
  // keyframe at 300 ms, still no picture: the end of this method asks again at 300 ms, not at 1000
  // ms.
  if (chave) ultimo_pedido_.reset();

  // A delta refers to earlier pictures, which this decoder does not have. It returns before the
  // self-test and `entregues_`, so held-back frames do not count against the decoder there.
  if (decoder_->sem_imagem() && !chave) {
    if (!esperando_registrado_) {
      QOR_LOG_INFO(kAlvo, "esperando o quadro-chave do host");
      esperando_registrado_ = true;
    }
    return pedir_com_limite();
  }
  esperando_registrado_ = false;

  // Runs before this frame is counted: the self-test's condition sees only the frames and pictures
  // before it.
  guardar_para_prova(quadro);
  // Must come before decoding: a new decoder has no references, so the keyframe itself has to be
  // the first thing it gets.
  if (chave) recriar_pelo_sps(quadro);

  entregues_ += 1;
  auto imagens = decoder_->decodificar(quadro);
  // This path neither reads nor sets `ultimo_pedido_`: rejected frames in a row ask each time.
  if (!imagens) {
    estatisticas_.com_erro += 1;
    QOR_LOG_WARN(kAlvo, "quadro descartado pelo decoder", log::campo("erro", imagens.error()));
    // A broken reference repairs only with a keyframe: asked at once.
    return true;
  }
  imagens_ += imagens->size();
  QOR_LOG_DEBUG(kAlvo, "decoder decodificou", log::campo("n", imagens->size()));
  // The size goes with the first picture only, so a sum over the pictures does not count the frame
  // twice.
  std::uint64_t bytes = quadro.size();
  for (auto& imagem : *imagens) {
    entregar(imagem, bytes, carimbo);
    bytes = 0;
  }
  // The decoder took the frame but still shows no picture: ask, within the limit.
  if (decoder_->sem_imagem()) return pedir_com_limite();
  return false;
}

void EstadoDoVideo::entregar(video::QuadroDecodificado& imagem, std::uint64_t bytes, std::uint32_t carimbo) {
  // Counted before either output, so a failed conversion, a full channel or a failed write does
  // not change the number.
  estatisticas_.decodificados += 1;
  estatisticas_.ultima_resolucao = video::Dimensoes{imagem.largura, imagem.altura};
  if (saida_de_imagens_) {
    auto rgba = quadro_para_rgba_da_tela(imagem);
    if (rgba)
      saida_de_imagens_->tentar_enviar(ImagemParaTela{std::move(*rgba), bytes, imagem.largura, imagem.altura, carimbo});
    else
      QOR_LOG_WARN(kAlvo, "quadro descartado ao converter para RGBA", log::campo("erro", rgba.error()));
  }
  // The limit and the file number both follow the files written, not the attempts: after a failed
  // write the next picture tries the same name.
  if (estatisticas_.salvos >= opcoes_.salvar_quadros) return;
  auto arquivo = opcoes_.saida / nome_do_quadro(estatisticas_.salvos);
  auto gravado = gravar_ppm(arquivo, imagem);
  if (gravado) {
    estatisticas_.salvos += 1;
    QOR_LOG_INFO(kAlvo, "quadro gravado", log::campo("arquivo", arquivo.string()), log::campo("largura", imagem.largura),
                 log::campo("altura", imagem.altura));
  } else {
    QOR_LOG_WARN(kAlvo, "não consegui gravar o quadro", log::campo("erro", gravado.error()),
                 log::campo("arquivo", arquivo.string()));
  }
}

void EstadoDoVideo::guardar_para_prova(std::span<const std::uint8_t> quadro) {
  if (prova_feita_) return;
  if (guardados_.size() < kQuadrosDaProva) guardados_.emplace_back(quadro.begin(), quadro.end());
  if (guardados_.size() < kQuadrosDaProva) return;
  // Without the switch, only a decoder that gives far fewer pictures than
  // frames is worth the replay.
  if (!provar_sempre() && !(entregues_ >= kEntreguesAntesDaProva && entregues_ > 5 * imagens_)) return;
  auto tamanho = geometria_do_sps_.value_or(video::Dimensoes{kLarguraInicial, kAlturaInicial});
  prova_feita_ = true;
  // Moved to a local so the copies are freed on return; `prova_feita_` keeps new ones from being
  // stored.
  auto unidades = std::move(guardados_);
  guardados_.clear();
  video::provar_decoder(unidades, tamanho.largura, tamanho.altura);
}

void EstadoDoVideo::recriar_pelo_sps(std::span<const std::uint8_t> quadro) {
  auto tamanho = video::dimensoes_do_sps(quadro);
  // An unset size differs from any size read, so the first readable SPS always goes on. Without a
  // readable SPS the decoder stays.
  if (!tamanho || geometria_do_sps_ == tamanho) return;
  auto novo = fabrica_(decoder_->codec(), tamanho->largura, tamanho->altura);
  // `geometria_do_sps_` is left as it was, so the next keyframe tries again.
  if (!novo) {
    QOR_LOG_WARN(kAlvo, "não recriei o decodificador com a geometria do SPS", log::campo("erro", novo.error()),
                 log::campo("largura", tamanho->largura), log::campo("altura", tamanho->altura));
    return;
  }
  QOR_LOG_INFO(kAlvo, "decodificador recriado com a resolução LIDA DO SPS (sem palpite)",
               log::campo("largura", tamanho->largura), log::campo("altura", tamanho->altura),
               log::campo("codec", nome_do_codec((*novo)->codec())));
  decoder_ = std::move(*novo);
  geometria_do_sps_ = tamanho;
  ultimo_pedido_.reset();
}

bool EstadoDoVideo::pedir_com_limite() {
  auto agora = relogio_();
  // A refused request does not move the mark, so steady asking cannot postpone the next one.
  // Exactly one second later passes.
  if (ultimo_pedido_ && agora - *ultimo_pedido_ < kIntervaloEntrePedidos) return false;
  ultimo_pedido_ = agora;
  return true;
}

// Gives false on every path: measurement never asks for a keyframe.
bool EstadoDoVideo::medir_chegada() {
  auto agora = relogio_();
  entregues_ += 1;
  // The first arrival has nothing before it, so the first block holds 199 intervals and later ones
  // 200.
  if (ultima_chegada_)
    intervalos_.push_back(std::chrono::duration<double, std::milli>(agora - *ultima_chegada_).count());
  ultima_chegada_ = agora;
  if (entregues_ % kChegadasPorMedicao != 0) return false;
  auto ordenados = intervalos_;
  std::ranges::sort(ordenados);
  const std::size_t n = ordenados.size();
  // Takes the element at floor(n × fraction), capped at the last. For n = 199, p50 is index 99 and
  // p99 is index 197, so a single outlier at index 198 does not show in p99. The test for zero
  // also keeps n - 1 from wrapping.
  auto percentil = [&](double fracao) {
    if (n == 0) return 0.0;
    return ordenados[std::min(static_cast<std::size_t>(std::floor(static_cast<double>(n) * fracao)), n - 1)];
  };
  const double p50 = percentil(0.5);
  // Mean distance from the median, not a standard deviation: 198 intervals of 10 ms and one of 150
  // ms give 140 / 199, about 0.7, logged as "1".
  double soma = 0;
  for (double v : ordenados) soma += std::abs(v - p50);
  const double desvio = soma / static_cast<double>(n == 0 ? 1 : n);
  auto acima = std::ranges::count_if(ordenados, [](double v) { return v > 100.0; });
  QOR_LOG_INFO(kAlvo, "MEDIÇÃO: intervalo entre quadros que CHEGAM (ms)", log::campo("quadros", entregues_),
               log::campo("p50", sem_decimais(p50)), log::campo("p75", sem_decimais(percentil(0.75))),
               log::campo("p90", sem_decimais(percentil(0.9))), log::campo("p99", sem_decimais(percentil(0.99))),
               log::campo("desvio_ms", sem_decimais(desvio)), log::campo("acima_de_100ms", acima));
  // `ultima_chegada_` is kept, so the gap between two blocks is counted in the second.
  intervalos_.clear();
  return false;
}

}  // namespace qor::viewer

/*
 * Runs one libavcodec H.264 context with a single frame and packet reused by every call. A unit is
 * copied into a padded buffer and sent, then a loop hands each finished picture to the caller's
 * callback, which may use it only until it returns. Failures come back as error values that carry
 * libavcodec's own text. Opening the first context also redirects libavcodec's log for the whole
 * process.
 */
#include "qor-video/decodificador/contexto_h264.hpp"

#include <cstring>
#include <mutex>
#include <utility>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "qor-base/erro.hpp"
#include "qor-base/log.hpp"

namespace qor::video {
namespace {

constexpr std::string_view kAlvo = "qor_video::ffmpeg";

// libavcodec's lines go to our log instead of standard error: a peer's bad
// unit must not spray the terminal.
void registrar_do_libav(void* classe, int nivel, const char* formato, va_list argumentos) {
  // libavutil's levels also grow with verbosity, so this drops all that is less serious than a
  // warning. It runs before any formatting, which keeps discarded lines cheap.
  if (nivel > AV_LOG_WARNING || !log::ativo(kAlvo, log::Nivel::Debug)) return;
  // libavutil notes here whether the next piece starts a new line. It is per thread because the
  // decoder's worker threads may log at the same time.
  thread_local int prefixo = 1;
  char linha[512];
  av_log_format_line2(classe, nivel, formato, argumentos, linha, sizeof linha, &prefixo);
  std::string_view texto(linha);
  while (!texto.empty() && texto.back() == '\n') texto.remove_suffix(1);
  if (!texto.empty()) QOR_LOG_DEBUG(kAlvo, "mensagem do libavcodec", log::campo("mensagem", texto));
}

// The callback is a process-wide setting, so it is installed once however many contexts are
// opened, from whatever thread.
void instalar_registro_do_libav() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { av_log_set_callback(registrar_do_libav); });
}

}  // namespace

std::string texto_do_libav(int codigo) {
  char texto[AV_ERROR_MAX_STRING_SIZE] = {};
  // For a code it doesn't know, av_strerror still writes a generic text, so its result isn't
  // checked.
  av_strerror(codigo, texto, sizeof texto);
  return texto;
}

std::expected<ContextoH264, ErroVideo> ContextoH264::abrir(const OpcoesDoDecoder& opcoes, Dimensoes dica) {
  instalar_registro_do_libav();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (codec == nullptr) return std::unexpected(ErroVideo::codec("o libavcodec não tem decodificador H.264"));
  // Holds each allocation from the start, so every early return below frees whatever was already
  // made.
  ContextoH264 c;
  c.contexto_ = avcodec_alloc_context3(codec);
  c.quadro_ = av_frame_alloc();
  c.pacote_ = av_packet_alloc();
  if (c.contexto_ == nullptr || c.quadro_ == nullptr || c.pacote_ == nullptr)
    return std::unexpected(ErroVideo::codec("sem memória para o decodificador"));
  c.contexto_->width = static_cast<int>(dica.largura);
  c.contexto_->height = static_cast<int>(dica.altura);
  if (opcoes.atraso_baixo) c.contexto_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (opcoes.saida_corrompida) {
    c.contexto_->flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT;
    c.contexto_->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
  }
  // Thread type and count must be set before avcodec_open2, which is where the threads are
  // created.
  c.contexto_->thread_type = opcoes.threads_de_quadro ? FF_THREAD_FRAME : FF_THREAD_SLICE;
  c.contexto_->thread_count = opcoes.threads;
  if (const int r = avcodec_open2(c.contexto_, codec, nullptr); r < 0)
    return std::unexpected(ErroVideo::codec(fmt::format("o libavcodec não abriu o H.264: {}", texto_do_libav(r))));
  return c;
}

// Leaves null pointers in the source, so its destructor has nothing to free.
ContextoH264::ContextoH264(ContextoH264&& outro) noexcept
    : contexto_(std::exchange(outro.contexto_, nullptr)),
      quadro_(std::exchange(outro.quadro_, nullptr)),
      pacote_(std::exchange(outro.pacote_, nullptr)),
      buffer_(std::move(outro.buffer_)) {}

// The swap gives the old resources to `outro`, whose destructor frees them; assigning an object to
// itself changes nothing.
ContextoH264& ContextoH264::operator=(ContextoH264&& outro) noexcept {
  std::swap(contexto_, outro.contexto_);
  std::swap(quadro_, outro.quadro_);
  std::swap(pacote_, outro.pacote_);
  std::swap(buffer_, outro.buffer_);
  return *this;
}

// The three free functions accept null, which a moved-from or half-opened object has.
ContextoH264::~ContextoH264() {
  av_packet_free(&pacote_);
  av_frame_free(&quadro_);
  avcodec_free_context(&contexto_);
}

std::expected<void, ErroVideo> ContextoH264::decodificar(
    std::span<const std::uint8_t> unidade, const std::function<std::expected<void, ErroVideo>(const AVFrame&)>& imagem) {
  if (unidade.empty()) return std::unexpected(ErroVideo::codec("unidade de acesso vazia"));
  // The packet's size is an int, and the padding has to fit in that range as well.
  if (unidade.size() > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
    return std::unexpected(ErroVideo::codec("unidade de acesso grande demais"));
  // The parser may read a little past the end: libavcodec asks for zeroed
  // padding after the data.
  buffer_.assign(unidade.begin(), unidade.end());
  buffer_.resize(unidade.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  pacote_->data = buffer_.data();
  // The size leaves out the padding, which is there to be read past the end, not decoded.
  pacote_->size = static_cast<int>(unidade.size());
  const int r = avcodec_send_packet(contexto_, pacote_);
  // libavcodec has copied what it needs by now. The packet lets go of `buffer_`, which the next
  // call may reallocate.
  pacote_->data = nullptr;
  pacote_->size = 0;
  if (r < 0 && r != AVERROR(EAGAIN))
    return std::unexpected(ErroVideo::codec(fmt::format("unidade recusada: {}", texto_do_libav(r))));
  return receber(imagem);
}

std::expected<void, ErroVideo> ContextoH264::esvaziar(
    const std::function<std::expected<void, ErroVideo>(const AVFrame&)>& imagem) {
  // A null packet starts the draining. Repeating it gives AVERROR_EOF, which is accepted, so a
  // second call does no harm. Nothing here flushes the context, so it takes no more units
  // afterwards.
  if (const int r = avcodec_send_packet(contexto_, nullptr); r < 0 && r != AVERROR_EOF)
    return std::unexpected(ErroVideo::codec(fmt::format("fim do fluxo recusado: {}", texto_do_libav(r))));
  return receber(imagem);
}

std::expected<void, ErroVideo> ContextoH264::receber(
    const std::function<std::expected<void, ErroVideo>(const AVFrame&)>& imagem) {
  for (;;) {
    const int r = avcodec_receive_frame(contexto_, quadro_);
    // EAGAIN means that more input is needed, EOF that a drained decoder has no more pictures;
    // both are the normal end of the loop.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
    if (r < 0) return std::unexpected(ErroVideo::codec(fmt::format("quadro não decodificado: {}", texto_do_libav(r))));
    auto aceito = imagem(*quadro_);
    // Released before the verdict is looked at, so a refused picture gives its buffers back too.
    av_frame_unref(quadro_);
    if (!aceito) return aceito;
  }
}

}  // namespace qor::video

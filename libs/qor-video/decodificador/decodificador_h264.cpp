/*
 * Makes a decoder that turns H.264 access units into tightly packed 4:2:0 pictures. The libavcodec
 * context calls back for each finished picture, and the callback checks its format and copies the
 * three planes out. Size and started state change only after a whole unit went through without
 * error and gave a picture.
 */
#include "qor-video/decodificador/decodificador_h264.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "qor-base/erro.hpp"
#include "qor-video/decodificador/contexto_h264.hpp"

namespace qor::video {
namespace {

// libavcodec's rows may be wider than the picture: with a width of 960 and a stride of 1024, each
// row leaves 64 bytes behind. The stride is signed, so the offset is computed as ptrdiff_t.
void copiar_plano(const std::uint8_t* origem, int passo, std::uint32_t largura, std::uint32_t altura,
                  std::vector<std::uint8_t>& destino) {
  destino.resize(std::size_t{largura} * altura);
  for (std::uint32_t linha = 0; linha < altura; ++linha)
    std::memcpy(destino.data() + std::size_t{linha} * largura, origem + static_cast<std::ptrdiff_t>(linha) * passo,
                largura);
}

std::expected<QuadroDecodificado, ErroVideo> planos_sem_folga(const AVFrame& quadro) {
  const auto formato = static_cast<AVPixelFormat>(quadro.format);
  // YUVJ420P has the same 8-bit 4:2:0 layout with full-range samples. It is accepted, but the
  // result doesn't record the range.
  if (formato != AV_PIX_FMT_YUV420P && formato != AV_PIX_FMT_YUVJ420P) {
    // The name is null for a format libavutil doesn't know; the number is shown instead.
    const char* nome = av_get_pix_fmt_name(formato);
    return std::unexpected(ErroVideo::codec(
        fmt::format("formato de pixel {} não suportado", nome != nullptr ? nome : std::to_string(quadro.format))));
  }
  if (quadro.width <= 0 || quadro.height <= 0)
    return std::unexpected(ErroVideo::codec(fmt::format("quadro de {}x{}", quadro.width, quadro.height)));
  QuadroDecodificado saida;
  saida.largura = static_cast<std::uint32_t>(quadro.width);
  saida.altura = static_cast<std::uint32_t>(quadro.height);
  copiar_plano(quadro.data[0], quadro.linesize[0], saida.largura, saida.altura, saida.y);
  // Chroma has half the size each way: 1920x1080 luma comes with 960x540 for Cb and Cr.
  copiar_plano(quadro.data[1], quadro.linesize[1], saida.largura / 2, saida.altura / 2, saida.u);
  copiar_plano(quadro.data[2], quadro.linesize[2], saida.largura / 2, saida.altura / 2, saida.v);
  return saida;
}

class DecodificadorLibav final : public Decodificador {
 public:
  explicit DecodificadorLibav(ContextoH264 contexto) : contexto_(std::move(contexto)) {}

  std::expected<std::vector<QuadroDecodificado>, ErroVideo> decodificar(
      std::span<const std::uint8_t> unidade) override {
    std::vector<QuadroDecodificado> quadros;
    // The AVFrame is valid only during the callback, so the planes are copied there. If one
    // picture is refused, the whole unit is an error and the pictures collected before it are
    // dropped.
    QOR_TRY(contexto_.decodificar(unidade, [&](const AVFrame& quadro) -> std::expected<void, ErroVideo> {
      quadros.push_back(QOR_TRY(planos_sem_folga(quadro)));
      return {};
    }));
    if (!quadros.empty()) {
      // Takes the last picture's size, so a stream that changes size midway is followed.
      dimensoes_ = Dimensoes{quadros.back().largura, quadros.back().altura};
      sem_imagem_ = false;
    }
    return quadros;
  }

  std::optional<Dimensoes> dimensoes() const override { return dimensoes_; }
  bool sem_imagem() const override { return sem_imagem_; }
  proto::CodecKind codec() const override { return proto::CodecKind::H264; }

 private:
  ContextoH264 contexto_;
  // Empty for as long as `sem_imagem_` is true; the two change together.
  std::optional<Dimensoes> dimensoes_;
  bool sem_imagem_ = true;
};

}  // namespace

std::expected<std::unique_ptr<Decodificador>, ErroVideo> DecodificadorH264::novo(std::uint32_t largura,
                                                                                std::uint32_t altura) {
  // Refused here although the size is only a hint, before any context is opened.
  if (largura == 0 || altura == 0) return std::unexpected(ErroVideo::configuracao_invalida("dimensões zeradas"));
  // Our encoder cuts a picture into at most 4 slices, so more slice threads
  // than that would only wait.
  const int threads = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
  auto contexto = QOR_TRY(ContextoH264::abrir(OpcoesDoDecoder{.threads = threads}, Dimensoes{largura, altura}));
  return std::make_unique<DecodificadorLibav>(std::move(contexto));
}

}  // namespace qor::video

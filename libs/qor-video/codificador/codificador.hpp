#pragma once
// The video encoder seam. One encoder serves one picture size for its whole
// life; it is used from one thread at a time (the capture thread owns it
// through its pipeline). Implementations: the libx264 one
// (codificador_h264.hpp) and a fake for the code above it
// (codificador_falso.hpp).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-video/dimensoes.hpp"
#include "qor-video/erro_video.hpp"

namespace qor::video {

// A BGRA picture as the capture hands it over: `passo` bytes from one row to
// the next, B, G, R, A per pixel. The pixels are only borrowed.
struct ImagemBgra {
  std::span<const std::uint8_t> pixels;
  std::size_t passo = 0;
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
};

// One encoder output: an access unit in Annex B form.
struct QuadroCodificado {
  std::vector<std::uint8_t> dados;
  std::uint64_t indice = 0;
  bool chave = false;
};

class Codificador {
 public:
  virtual ~Codificador() = default;

  virtual proto::CodecKind codec() const = 0;
  virtual Dimensoes dimensoes() const = 0;
  // The encoded frames this picture gave, in output order (possibly none).
  // `chave` asks for an IDR frame. A picture of another size, or whose
  // pixels do not cover it, is a conversion error.
  virtual std::expected<std::vector<QuadroCodificado>, ErroVideo> codificar(const ImagemBgra& imagem, bool chave) = 0;
  // Takes effect from the next picture.
  virtual std::expected<void, ErroVideo> definir_bitrate(std::uint32_t kbps) = 0;
  // Asks the next frame to predict only from the last long-term reference,
  // so a viewer that lost pictures recovers without a keyframe. false when
  // the encoder cannot (then a keyframe is the way back).
  virtual bool recuperar_pela_referencia_longa() = 0;
};

// A conversion error unless `imagem` is a whole picture of `esperadas`.
std::expected<void, ErroVideo> conferir_imagem(const ImagemBgra& imagem, Dimensoes esperadas);

}  // namespace qor::video

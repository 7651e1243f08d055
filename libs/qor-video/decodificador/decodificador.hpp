#pragma once
// The video decoder seam, as the viewer uses it. One decoder is fed one
// stream's access units in order, from one thread at a time.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-video/dimensoes.hpp"
#include "qor-video/erro_video.hpp"

namespace qor::video {

// One decoded picture, planar 4:2:0 without padding: `y` is largura × altura
// bytes, `u` (Cb) and `v` (Cr) each (largura / 2) × (altura / 2).
struct QuadroDecodificado {
  std::vector<std::uint8_t> y;
  std::vector<std::uint8_t> u;
  std::vector<std::uint8_t> v;
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
};

class Decodificador {
 public:
  virtual ~Decodificador() = default;

  // The pictures this access unit completed, possibly none. A unit the codec
  // cannot read is an error; the decoder stays usable for the next ones.
  virtual std::expected<std::vector<QuadroDecodificado>, ErroVideo> decodificar(
      std::span<const std::uint8_t> unidade) = 0;
  // The size of the pictures it produces, once it has produced one.
  virtual std::optional<Dimensoes> dimensoes() const = 0;
  // True until the first picture: until then only a keyframe can start it.
  virtual bool sem_imagem() const = 0;
  virtual proto::CodecKind codec() const = 0;
};

}  // namespace qor::video

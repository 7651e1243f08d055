#pragma once
// The still-screen sharpness pass: the tiles of a still picture that differ
// from what was last made exact, losslessly compressed, which the viewer
// paints over the video. One type serves both sides: the host `gerar`s
// packets from captured frames, the viewer `aplicar`s them to its canvas;
// after each packet both hold the same size and picture.
//
// Packet, every number a little-endian u32:
//   magic 0x4E495431, width, height, tile count,
//   then per tile: its index (row-major, ceil(width / 64) tiles a row), the
//   length of its data, and its rows (blue, green, red a pixel, top to
//   bottom; tiles of the last column and row are cut to the picture)
//   compressed with zlib at level 6.
// Not thread-safe; one owner.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qor-capture/quadro.hpp"

namespace qor::capture {

class PasseDeNitidez {
 public:
  static constexpr std::uint32_t kMagia = 0x4E495431;
  static constexpr std::uint32_t kLadoDoBloco = 64;
  // The largest picture a packet may describe.
  static constexpr std::uint64_t kMaximoDePixels = 8192ull * 8192ull;

  // `compressores`: how many threads may compress tiles at once when a
  // packet holds many (1: the calling thread alone).
  explicit PasseDeNitidez(unsigned compressores = 4);

  // Host: compares `quadro` with the kept picture tile by tile (every tile
  // when the state is empty or the size changed), keeps the new picture and
  // returns the packet of the tiles that differ; nothing when none differs or
  // the Quadro has no pixels (the state is then left as it was).
  std::optional<std::vector<std::uint8_t>> gerar(const Quadro& quadro);
  // Forgets the kept picture: the next packet holds every tile.
  void reiniciar();

  // Viewer: paints one packet into the canvas (a packet of another size
  // starts a black canvas of that size) and returns it, width × height × 3
  // bytes. A refused packet leaves the canvas as it was and returns nothing:
  // wrong magic, a zero side, more than kMaximoDePixels, more tiles than the
  // picture has, an index out of range, a length past the end, a tile that
  // does not inflate to exactly its size, bytes after the last tile.
  std::optional<std::span<const std::uint8_t>> aplicar(std::span<const std::uint8_t> pacote);

  Dimensoes dimensoes() const { return dimensoes_; }
  // The kept picture (host) or canvas (viewer): B,G,R rows of largura × 3.
  std::span<const std::uint8_t> imagem() const { return imagem_; }

 private:
  unsigned compressores_;
  Dimensoes dimensoes_;
  std::vector<std::uint8_t> imagem_;
};

}  // namespace qor::capture
